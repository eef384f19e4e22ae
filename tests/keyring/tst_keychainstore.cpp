// The desktop's keyring through QtKeychain against a real Secret Service
// (gnome-keyring-daemon on a private D-Bus session bus): what is written is
// read back, replaced and removed, each data file under its own key, and the
// Secret Service itself holds it, as its own client reads it.
#include "keyring/keychainstore.h"

#include "support/secretservice.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// The Secret Service's own command-line client: the entry QtKeychain filed
// under the service and the key, or nothing.
QString lookedUp(const QString& address, const QString& key) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("ZelQuotation"), QStringLiteral("user"), key});
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

class TestKeychainStore : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalSecretService> service_;

private slots:
    void initTestCase() {
        service_ = std::make_unique<LocalSecretService>();
        if (service_->programMissing())
            QSKIP(qPrintable(service_->error()));
        QVERIFY2(service_->error().isEmpty(), qPrintable(service_->error()));
    }
    void cleanupTestCase() { service_.reset(); }

    void keepsReplacesAndForgetsEachFilesPassword() {
        KeychainStore store;
        QVERIFY(store.isAvailable());
        const QString office =
            passwordKey(QStringLiteral("/srv/office/Office.zel"), QStringLiteral("MailSetup.password"));
        const QString shop = passwordKey(QStringLiteral("/srv/shop/Shop.zel"), QStringLiteral("MailSetup.password"));
        QVERIFY(office != shop);
        QVERIFY(!store.read(office));

        QVERIFY(store.write(office, QStringLiteral("p@ss 密碼 \"'%")));
        QVERIFY(store.write(shop, QStringLiteral("shop-pass")));
        QCOMPARE(store.read(office), std::optional<QString>(QStringLiteral("p@ss 密碼 \"'%")));
        QCOMPARE(store.read(shop), std::optional<QString>(QStringLiteral("shop-pass")));
        if (!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            QCOMPARE(lookedUp(service_->busAddress(), office), QStringLiteral("p@ss 密碼 \"'%"));

        QVERIFY(store.write(office, QStringLiteral("new")));
        QCOMPARE(store.read(office), std::optional<QString>(QStringLiteral("new")));

        QVERIFY(store.remove(office));
        QVERIFY(!store.read(office));
        QVERIFY(store.remove(office)); // nothing kept: still done
        QCOMPARE(store.read(shop), std::optional<QString>(QStringLiteral("shop-pass")));
        QVERIFY(store.remove(shop));
    }

    // The key is the data file's absolute path: the same file reached from
    // another folder is the same key.
    void keyNamesTheAbsoluteFile() {
        const QString here = QDir::currentPath();
        QCOMPARE(passwordKey(QStringLiteral("Quote.zel"), QStringLiteral("MailSetup.password")),
                 here + QStringLiteral("/Quote.zel#MailSetup.password"));
        QCOMPARE(passwordKey(QStringLiteral("sub/../Quote.zel"), QStringLiteral("MailSetup.password")),
                 here + QStringLiteral("/Quote.zel#MailSetup.password"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
