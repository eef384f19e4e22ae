// What the backup tests share: a start folder with a data file that has
// records in every table, a dump of every table read straight from a file,
// and byte-level file helpers.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "support/testdatafile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// The one BackupRecord of the open data file.
inline BackupRecord storedSettings() {
    dbCursor<BackupRecord> cursor;
    if (cursor.select() != 1)
        qFatal("expected one BackupRecord");
    return cursor.record;
}

// Replaces the BackupRecord by `r` and commits.
inline void storeSettings(const BackupRecord& r) {
    dbCursor<BackupRecord> cursor(dbCursorForUpdate);
    cursor.select();
    cursor.removeAllSelected();
    insert(r);
    mainDatabase.commit();
}

inline dbDateTime localTime(int y, int m, int d, int h, int min, int s = 0) {
    return dbDateTime::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every row of every table of the data file, read with SQLite itself (not
// through the program's layer): "Table|oid|v1|v2...", one line per row.
inline QStringList dumpTables(const QString& file) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    for (const auto* t : zelvoDatabase::tables()) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = QStringLiteral("select * from %1 order by oid").arg(t->name).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
            out << t->name + QStringLiteral(": missing");
            continue;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row{t->name};
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
                row << QString::fromLatin1(QByteArray(bytes, sqlite3_column_bytes(s, c)).toHex());
            }
            out << row.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// A start folder "Quote" in a temporary folder with an open data file
// Quote.zel. With noiseBytes, a product carries that many bytes of random
// text, which no compression shrinks much.
struct BackupFolder : TestDataFile {
    explicit BackupFolder(int noiseBytes = 0, const QString& name = QStringLiteral("Quote"))
        : TestDataFile(name, Folder::Named) {
        if (!isOpen())
            qFatal("cannot open %s", qPrintable(dataFile()));
        fill(noiseBytes);
        mainDatabase.commit();
    }

    QString file(const QString& name) const { return filePath(name); }

    static void fill(int noiseBytes) {
        const auto cat = insert(ProductCategory{QStringLiteral("五金"), 1});
        const auto box = insert(Unit{QStringLiteral("箱"), 1});
        Product p;
        p.name = QStringLiteral("水泥 50公斤");
        p.price = 123456.78;
        p.category = cat;
        p.unit = box;
        p.position = 1;
        const auto product = insert(p);
        if (noiseBytes > 0) {
            QByteArray noise(noiseBytes, Qt::Uninitialized);
            QRandomGenerator gen(42);
            for (char& c : noise)
                c = char(33 + gen.bounded(90));
            p.name = QString::fromLatin1(noise);
            p.position = 2;
            insert(p);
        }
        const auto custCat = insert(CustomerCategory{QStringLiteral("建築"), 1});
        Customer c;
        c.name = QStringLiteral("陳大文");
        c.email = QStringLiteral("tai@example.com");
        c.category = custCat;
        c.lastUpdate = dbDateTime(1700000000);
        const auto customer = insert(c);
        QuotationItem item;
        item.price = 10.5;
        item.quantity = 3;
        item.product = product;
        item.description = QStringLiteral("水泥");
        const auto line = insert(item);
        Quotation q;
        q.id = QStringLiteral("Q001");
        q.customer = customer;
        q.transDate = dbDateTime(1700000000);
        q.quotationItems = {line, dbReference<QuotationItem>(0), dbReference<QuotationItem>(1)};
        insert(q);
        insert(TreeColumnWidth{100, 200, 50, 60, 70});
        insert(QuotationConfig{QStringLiteral("公司"), true, false, true, false});
        insert(Mail{QStringLiteral("預設"), QStringLiteral("報價"), {}, {}, QStringLiteral("內容"), false, {}});
        MailSetup m;
        m.smtpServer = QStringLiteral("smtp.example.com");
        m.port = 25;
        insert(m);
        insert(PrintPreviewSetup{1, 297.0, 210.0});
        insert(AboutConfig{QStringLiteral("示範有限公司"), 5});
        BackupRecord b;
        b.lastBackupDate = dbDateTime(1700000000);
        b.everyday = true;
        b.totalBackup = 7;
        insert(b);
    }
};
