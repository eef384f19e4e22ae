// The one way a test gets a data file: a temporary folder holding the start
// folder and its data file <name>.zel, opened as the program's database with
// the start folder set. The data file is closed and the folder removed when
// the object goes. Fixtures with seeded records derive from it.
// With ZQ_TEST_BACKEND=postgres (and ZQ_TEST_PGSERVER, the folder of the
// test run's server) the database is instead a new database of its own on
// that server, dropped again when the object goes.
#pragma once

#include "core/db/backend.h"

#include <QString>
#include <QTemporaryDir>

class TestDataFile {
public:
    enum class Folder {
        Temporary, // the temporary folder itself is the start folder
        Named,     // the start folder is <temporary>/<name>, as a user's would be
    };
    enum class Open {
        Now,
        Later, // by reopen(): for a test that writes other files first
    };
    explicit TestDataFile(const QString& name = QStringLiteral("t"), Folder folder = Folder::Temporary,
                          Open open = Open::Now);
    virtual ~TestDataFile();
    TestDataFile(const TestDataFile&) = delete;
    TestDataFile& operator=(const TestDataFile&) = delete;

    // False when the folder or the data file could not be made (or the
    // file is not open yet).
    bool isOpen() const;
    // The start folder, and a path in it.
    QString path() const { return start_; }
    QString filePath(const QString& name) const { return start_ + QLatin1Char('/') + name; }
    // The data file's base name and full path.
    QString name() const { return name_; }
    QString dataFile() const { return filePath(name_ + QStringLiteral(".zel")); }
    // The temporary folder, and a path in it: outside a Named start folder.
    QString temporaryFolder() const { return dir_.path(); }
    QString outside(const QString& name) const { return dir_.filePath(name); }

    // Closes the data file, and opens it (again) as the program does at start.
    void close();
    bool reopen();

    // Whether the tests run on the PostgreSQL server of the test run.
    static bool onServer();
    // The connection to this test's own server database (onServer() only).
    dbServerConnection serverConnection() const { return server_; }
    // The connection to a database of the test server; the password is empty.
    static dbServerConnection testServer(const QString& database);
    // Runs SQL on the test server's database, outside the program's layer;
    // the first column of the first row.
    static QString serverQuery(const QString& database, const QString& sql);
    // Writes a start folder's <name>.zelconn naming the connection's server
    // and database (without its password).
    static void writeConnectionFile(const QString& path, const dbServerConnection& connection);

private:
    QTemporaryDir dir_;
    QString name_;
    QString start_;
    dbServerConnection server_;
};
