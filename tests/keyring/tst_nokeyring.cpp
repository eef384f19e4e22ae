// A desktop without a keyring: a D-Bus session bus where no Secret Service
// answers (and none is started on request). The store says so, takes
// nothing and finds nothing, so the callers keep passwords where they did.
#include "keyring/keychainstore.h"

#include "support/secretservice.h"

#include <QTest>

#include <memory>

class TestNoKeyring : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalSecretService> bus_;

private slots:
    void initTestCase() {
        bus_ = std::make_unique<LocalSecretService>(LocalSecretService::BusOnly);
        if (bus_->programMissing())
            QSKIP(qPrintable(bus_->error()));
        QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
    }
    void cleanupTestCase() { bus_.reset(); }

    void reportsNoKeyringAndKeepsNothing() {
        KeychainStore store;
        QVERIFY(!store.isAvailable());
        QVERIFY(!store.write(QStringLiteral("/srv/office/Office.zel#MailSetup.password"), QStringLiteral("s3cret")));
        QVERIFY(!store.read(QStringLiteral("/srv/office/Office.zel#MailSetup.password")));
    }
};

QTEST_GUILESS_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
