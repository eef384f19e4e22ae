// Where the e-mail window keeps the password as it closes, with a keyring
// in memory: in the keyring under the data file's name, the data file's copy
// emptied (an older file's password moves at the first save); without a
// keyring in the data file as before, said once; a keyring that did not
// answer at the opening loses nothing; a cleared password is kept nowhere.
#include "mail/emailform.h"

#include "core/stores/mailstore.h"
#include "gui/dialogs.h"
#include "mail/mailpassword.h"
#include "support/dialogsteps.h"
#include "support/externalreader.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

namespace {

using Entries = std::map<QString, QString>;

const QString noKeyringMessage = QStringLiteral("沒有密碼庫, 密碼會存放在資料檔內.");

// The password column of MailSetup as the sqlite3 shell reads it.
QString passwordColumn(const QString& dataFile) {
    return QString::fromUtf8(runReader(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), dataFile,
                                                                   QStringLiteral("select password from MailSetup")}))
        .trimmed();
}

void storeFilePassword(const QString& password) {
    MailSetup setup;
    setup.smtpServer = QStringLiteral("smtp.test.example");
    setup.port = 25;
    setup.username = QStringLiteral("office");
    setup.password = password;
    MailStore().saveSetup(setup);
}

// Opens the window, shows what it shows as the password, types `typed`
// (a null text leaves the field alone) and closes it with "退出".
QString openTypeClose(const QString& typed) {
    TEmailForm form;
    const QString shown = form.password->text();
    if (!typed.isNull())
        form.password->setText(typed);
    showAsModal(form);
    form.cCancel->click();
    return shown;
}

} // namespace

class TestMailPassword : public QObject {
    Q_OBJECT

private slots:
    void keptWhereItBelongs_data() {
        QTest::addColumn<QString>("inFile");    // MailSetup.password before
        QTest::addColumn<Entries>("inKeyring"); // the keyring before, by setting
        QTest::addColumn<bool>("available");    // whether the keyring answers
        QTest::addColumn<QString>("typed");     // null: the field left alone
        QTest::addColumn<QString>("shown");     // the field at the opening
        QTest::addColumn<QString>("fileAfter"); // MailSetup.password after
        QTest::addColumn<Entries>("keyringAfter");
        QTest::addColumn<bool>("told"); // "沒有密碼庫..." shown

        const QString key = QStringLiteral("MailSetup.password");
        const QString none;
        QTest::newRow("typed, keyring") << "" << Entries{} << true << "s3cret"
                                        << ""
                                        << "" << Entries{{key, "s3cret"}} << false;
        QTest::newRow("older file: moves at the first save") << "old" << Entries{} << true << none << "old"
                                                             << "" << Entries{{key, "old"}} << false;
        QTest::newRow("older file, changed") << "old" << Entries{} << true << "new"
                                             << "old"
                                             << "" << Entries{{key, "new"}} << false;
        QTest::newRow("keyring's, unchanged") << "" << Entries{{key, "kept"}} << true << none << "kept"
                                              << "" << Entries{{key, "kept"}} << false;
        QTest::newRow("no keyring: the file keeps it") << "" << Entries{} << false << "s3cret"
                                                       << ""
                                                       << "s3cret" << Entries{} << true;
        QTest::newRow("no keyring, older file") << "old" << Entries{} << false << none << "old"
                                                << "old" << Entries{} << true;
        QTest::newRow("keyring silent at the opening: nothing lost")
            << "" << Entries{{key, "kept"}} << false << none << ""
            << "" << Entries{{key, "kept"}} << false;
        QTest::newRow("cleared") << "" << Entries{{key, "kept"}} << true << ""
                                 << "kept"
                                 << "" << Entries{} << false;
        QTest::newRow("cleared, older file") << "old" << Entries{} << true << ""
                                             << "old"
                                             << "" << Entries{} << false;
    }

    void keptWhereItBelongs() {
        QFETCH(QString, inFile);
        QFETCH(Entries, inKeyring);
        QFETCH(bool, available);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, fileAfter);
        QFETCH(Entries, keyringAfter);
        QFETCH(bool, told);

        TestDataFile data;
        QVERIFY(data.isOpen());
        ScopedKeyring keyring(available);
        // The table names settings; the keyring files them under the data file.
        const auto underFile = [&data](const Entries& bySetting) {
            Entries out;
            for (const auto& [setting, password] : bySetting)
                out[data.dataFile() + QLatin1Char('#') + setting] = password;
            return out;
        };
        keyring->entries = underFile(inKeyring);
        storeFilePassword(inFile);

        ModalScript script;
        if (told)
            expectInfo(script, noKeyringMessage);
        QCOMPARE(openTypeClose(typed), shown);
        QVERIFY(script.verifyDone());
        QCOMPARE(passwordColumn(data.dataFile()), fileAfter);
        QCOMPARE(keyring->entries, underFile(keyringAfter));
    }

    // An older file's password, moved to the keyring, leaves no trace in the
    // bytes of the data file (freed space included), which backups copy.
    void movedPasswordLeavesNoTrace() {
        TestDataFile data;
        QVERIFY(data.isOpen());
        ScopedKeyring keyring;
        const QString legacy = QStringLiteral("Legacy-Pass-7731");
        storeFilePassword(legacy);
        QFile file(data.dataFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(legacy.toUtf8()));
        file.close();

        openTypeClose(QString());
        QCOMPARE(passwordColumn(data.dataFile()), QString());
        QCOMPARE(keyring->read(mailPasswordKey()), std::optional<QString>(legacy));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(legacy.toUtf8()));
    }

    // Without a keyring the user is told once, not at every close.
    void toldOnce() {
        TestDataFile data;
        QVERIFY(data.isOpen());
        ScopedKeyring keyring(false);
        {
            ModalScript script;
            expectInfo(script, noKeyringMessage);
            openTypeClose(QStringLiteral("first"));
            QVERIFY(script.verifyDone());
        }
        openTypeClose(QStringLiteral("second"));
        QCOMPARE(passwordColumn(data.dataFile()), QStringLiteral("second"));
    }

    // The key names the data file: another file opened here keeps its own.
    void twoFilesTwoPasswords() {
        ScopedKeyring keyring;
        QString firstKey;
        {
            TestDataFile first(QStringLiteral("office"));
            QVERIFY(first.isOpen());
            openTypeClose(QStringLiteral("office-pass"));
            firstKey = mailPasswordKey();
        }
        TestDataFile second(QStringLiteral("shop"));
        QVERIFY(second.isOpen());
        QVERIFY(mailPasswordKey() != firstKey);
        QCOMPARE(openTypeClose(QStringLiteral("shop-pass")), QString());
        QCOMPARE(keyring->entries.size(), size_t(2));
        QCOMPARE(keyring->entries.at(firstKey), QStringLiteral("office-pass"));
        QCOMPARE(keyring->entries.at(mailPasswordKey()), QStringLiteral("shop-pass"));
    }
};

QTEST_MAIN(TestMailPassword)
#include "tst_mailpassword.moc"
