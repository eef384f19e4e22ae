// Start-up on a server: a start folder with <name>.zelconn opens the office's
// database on the test run's PostgreSQL server, asking for a password only
// when the server wants one; every failure ends with "資料庫開啟錯誤.", a
// line saying what failed, and exit code 1. Skips without the test server.
#include "app/mainform.h"
#include "core/db/schema.h"
#include "core/passwordstore.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "gui/dialogs.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A start folder named Quote, made current; the server database its
// connection file names is made fresh and dropped at the end.
struct ServerStartFolder {
    TestDataFile server{QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later};
    QString previous = QDir::currentPath();
    ServerStartFolder() { QDir::setCurrent(server.path()); }
    ~ServerStartFolder() {
        mainDatabase.close();
        QDir::setCurrent(previous);
    }
    QString connectionFile() const { return server.filePath(QStringLiteral("Quote.zelconn")); }
};
} // namespace

class TestServerStartup : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        registerSchema();
    }

    // The database is laid out and brought to the current data version; no
    // data file appears in the start folder, and the data stay on the server.
    void connectionFileOpensTheServersDatabase() {
        ServerStartFolder folder;
        TestDataFile::writeConnectionFile(folder.connectionFile(), folder.server.serverConnection());
        {
            ScopedShell shell; // the greeting of a new database opens the help, where there is one
            TMainForm form;
            ModalScript script;
            QVERIFY(form.startUp());
            QVERIFY(script.verifyDone());
            QVERIFY(mainDatabase.isServer());
            QCOMPARE(companyName, QStringLiteral("示範有限公司"));
            insert(Unit{QStringLiteral("箱"), 1});
            mainDatabase.commit();
        }
        mainDatabase.close();
        QVERIFY(!QFile::exists(folder.server.filePath(QStringLiteral("Quote.zel"))));
        const QString database = folder.server.serverConnection().database;
        QCOMPARE(
            TestDataFile::serverQuery(database, QStringLiteral("select version || ',' || regName from AboutConfig")),
            QStringLiteral("5,示範有限公司"));
        QCOMPARE(TestDataFile::serverQuery(database, QStringLiteral("select name from Unit")), QStringLiteral("箱"));
    }

    // The password is asked once, through the usual input window, and never
    // written to the connection file; a wrong one is refused with the
    // message, a cancelled question ends the program without one.
    void passwordIsAskedWhenTheServerWantsOne_data() {
        QTest::addColumn<QString>("answer"); // null: cancelled
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("right password") << "zq-secret" << true << "";
        QTest::newRow("wrong password") << "guess" << false
                                        << "資料庫開啟錯誤.\n資料庫伺服器拒絕登入, 請檢查使用者 zq_password 的密碼.";
        QTest::newRow("cancelled") << QString() << false << "";
    }
    void passwordIsAskedWhenTheServerWantsOne() {
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        ServerStartFolder folder;
        dbServerConnection c = folder.server.serverConnection();
        TestDataFile::serverQuery(QStringLiteral("postgres"),
                                  QStringLiteral("alter database %1 owner to zq_password").arg(c.database));
        c.user = QStringLiteral("zq_password");
        TestDataFile::writeConnectionFile(folder.connectionFile(), c);
        const QByteArray before = [&] {
            QFile f(folder.connectionFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        TMainForm form;
        ModalScript script;
        expectInput(script, QStringLiteral("請輸入資料庫使用者 zq_password 的密碼:"), answer);
        if (!message.isEmpty())
            expectInfo(script, message);
        QCOMPARE(form.startUp(), opens);
        QVERIFY(script.verifyDone());
        QCOMPARE(form.exitCode(), opens ? 0 : 1);
        QCOMPARE(mainDatabase.isOpen(), opens);
        QFile f(folder.connectionFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // With a keyring the password is asked at the first start only: it is
    // kept there (never in the connection file), a later start opens without
    // a question, and a kept password the server no longer takes is asked again.
    void serverPasswordIsKeptInTheKeyring() {
        ScopedKeyring keyring;
        ServerStartFolder folder;
        dbServerConnection c = folder.server.serverConnection();
        TestDataFile::serverQuery(QStringLiteral("postgres"),
                                  QStringLiteral("alter database %1 owner to zq_password").arg(c.database));
        c.user = QStringLiteral("zq_password");
        TestDataFile::writeConnectionFile(folder.connectionFile(), c);
        const QString key = passwordKey(folder.connectionFile(), QStringLiteral("server.password"));
        const QString question = QStringLiteral("請輸入資料庫使用者 zq_password 的密碼:");
        const auto start = [](ModalScript& script) {
            TMainForm form;
            const bool opened = form.startUp();
            QVERIFY(script.verifyDone());
            QVERIFY(opened);
            mainDatabase.close();
        };
        {
            ModalScript script;
            expectInput(script, question, QStringLiteral("zq-secret"));
            start(script);
        }
        QCOMPARE(keyring->entries[key], QStringLiteral("zq-secret"));
        {
            ModalScript script; // no question
            start(script);
        }
        keyring->entries[key] = QStringLiteral("outdated");
        {
            ModalScript script;
            expectInput(script, question, QStringLiteral("zq-secret"));
            start(script);
        }
        QCOMPARE(keyring->entries[key], QStringLiteral("zq-secret"));
        QFile f(folder.connectionFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("zq-secret"));
    }

    void failuresSayWhatFailed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("host unreachable") << "unreachable"
                                          << "資料庫開啟錯誤.\n無法連線到資料庫伺服器 127.0.0.1:1.";
        QTest::newRow("not our database") << "foreign"
                                          << "資料庫開啟錯誤.\n資料庫 %1 不是報價系統的資料庫.";
        QTest::newRow("newer version") << "newer"
                                       << "資料庫開啟錯誤.\n資料庫由較新版本的報價系統寫入, 請用新版本開啟.";
        QTest::newRow("incomplete connection file") << "incomplete"
                                                    << "資料庫開啟錯誤.\n連線設定檔缺少 user.";
        QTest::newRow("bad port") << "port"
                                  << "資料庫開啟錯誤.\n連線設定檔的 port 不是有效的埠號.";
    }
    void failuresSayWhatFailed() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        ServerStartFolder folder;
        dbServerConnection c = folder.server.serverConnection();
        if (kind == QLatin1String("unreachable")) {
            c.port = 1;
        } else if (kind == QLatin1String("foreign")) {
            TestDataFile::serverQuery(c.database, QStringLiteral("create table ledger(x integer)"));
            message = message.arg(c.database);
        } else if (kind == QLatin1String("newer")) {
            QVERIFY(folder.server.reopen());
            folder.server.close();
            TestDataFile::serverQuery(c.database, QStringLiteral("update zelquotation_layout set version=version+1"));
        } else if (kind == QLatin1String("incomplete")) {
            c.user.clear();
        }
        TestDataFile::writeConnectionFile(folder.connectionFile(), c);
        if (kind == QLatin1String("port")) {
            QFile f(folder.connectionFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("host=127.0.0.1\nport=http\ndatabase=x\nuser=y\n").toUtf8());
        }
        TMainForm form;
        ModalScript script;
        expectInfo(script, message);
        QVERIFY(!form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(form.exitCode(), 1);
        QVERIFY(!mainDatabase.isOpen());
        QVERIFY(!QFile::exists(folder.server.filePath(QStringLiteral("Quote.zel"))));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestServerStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverstartup.moc"
