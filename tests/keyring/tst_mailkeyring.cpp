// The e-mail password in a real desktop keyring (gnome-keyring-daemon on a
// private D-Bus session bus), end to end: set in the e-mail window and sent
// to a local SMTP server that requires AUTH, it is found neither in the data
// file nor in a backup archive's copy of it, as sqlite3 and the raw bytes
// show; a backup restored where the keyring holds nothing for it asks for the
// password at the first "寄出" and sends with it.
#include "mail/emailform.h"

#include "core/db/database.h"
#include "gui/dialogs.h"
#include "keyring/keychainstore.h"
#include "mail/mailpassword.h"
#include "maintenance/backupfile.h"
#include "maintenance/backupform.h"
#include "maintenance/restore.h"
#include "support/externalreader.h"
#include "support/mailservers.h"
#include "support/modalscript.h"
#include "support/secretservice.h"
#include "support/testdatafile.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString user = QStringLiteral("office");
const QString secret = QStringLiteral("Zq-s3cret-9431");

// The password column of MailSetup as the sqlite3 shell reads it.
QString passwordColumn(const QString& dataFile) {
    return QString::fromUtf8(
               runReader(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), dataFile,
                                                     QStringLiteral("select quote(password) from MailSetup")}))
        .trimmed();
}

// Whether the bytes of a file hold the text anywhere (free pages included).
bool fileHolds(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
}

// The window addressed to a customer, with the server of the test and its login.
void fillIn(TEmailForm& form, int port, const QString& password) {
    form.mailTo->setText(QStringLiteral("chan@test.example"));
    form.attention->setText(QStringLiteral("陳大文"));
    form.mailFrom->setText(QStringLiteral("陳記工程 <info@office.example>"));
    form.smtpServer->setText(QStringLiteral("127.0.0.1"));
    form.port->setText(QString::number(port));
    form.username->setText(user);
    form.password->setText(password);
    form.allowPlain->setChecked(true); // the local server has no TLS
}

void sendAndWait(TEmailForm& form) {
    form.sendButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isSending(), 60000);
}

void expectSent(ModalScript& script) {
    script.expect<TYesNoForm>([](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), QStringLiteral("電郵已成功傳送給 chan@test.example"));
        pressKey(f, Qt::Key_F4);
    });
}

} // namespace

class TestMailKeyring : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalSecretService> service_;
    std::unique_ptr<PasswordStore> previous_;

private slots:
    void initTestCase() {
        service_ = std::make_unique<LocalSecretService>();
        if (service_->programMissing())
            QSKIP(qPrintable(service_->error()));
        QVERIFY2(service_->error().isEmpty(), qPrintable(service_->error()));
        previous_ = setPasswordStore(std::make_unique<KeychainStore>());
        QVERIFY(passwordStore().isAvailable());
    }
    void cleanupTestCase() {
        if (previous_)
            setPasswordStore(std::move(previous_));
        service_.reset();
    }

    void passwordNeitherInFileNorInBackup() {
        TestDataFile data;
        QVERIFY(data.isOpen());
        LocalSmtpServer server(user, secret);
        QVERIFY(server.isRunning());
        {
            TEmailForm form;
            fillIn(form, server.port(), secret);
            showAsModal(form);
            ModalScript script;
            expectSent(script);
            sendAndWait(form);
            QVERIFY(script.verifyDone());
            QVERIFY(!form.isVisible());
        }
        const QList<QJsonObject> received = server.messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][QStringLiteral("auth")].toString(), QStringLiteral("LOGIN"));
        QCOMPARE(received[0][QStringLiteral("login")].toString(), user);

        QCOMPARE(passwordStore().read(mailPasswordKey()), std::optional<QString>(secret));
        QCOMPARE(passwordColumn(data.dataFile()), QStringLiteral("''"));
        QVERIFY(!fileHolds(data.dataFile(), secret));

        // An automatic backup's archive: its copy of the data file holds none.
        const QString archive = data.filePath(QStringLiteral("t0.zbf"));
        {
            TBackupForm backup;
            QVERIFY(backup.archiveDatabase(archive));
        }
        const QByteArray copy = unzipMember(archive, QStringLiteral("t.zel"));
        QVERIFY(!copy.isEmpty());
        QVERIFY(!copy.contains(secret.toUtf8()));
        const QString copyFile = data.outside(QStringLiteral("copy.zel"));
        QFile out(copyFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(copy);
        out.close();
        QCOMPARE(passwordColumn(copyFile), QStringLiteral("''"));

        // The next opening shows the keyring's password; closing unchanged writes nothing.
        TEmailForm again;
        QCOMPARE(again.password->text(), secret);
    }

    // A backup restored on another computer: its keyring has nothing for the
    // restored file. The first "寄出" asks; Cancel sends nothing; the
    // password given is sent and then kept in the keyring, not in the file.
    void restoredFileAsksAtFirstSend() {
        TestDataFile source;
        QVERIFY(source.isOpen());
        {
            TEmailForm form;
            fillIn(form, closedTcpPort(), secret);
            showAsModal(form);
            form.close();
        }
        QCOMPARE(passwordColumn(source.dataFile()), QStringLiteral("''"));
        const QString archive = source.filePath(QStringLiteral("t0.zbf"));
        {
            TBackupForm backup;
            QVERIFY(backup.archiveDatabase(archive));
        }

        TestDataFile restored(QStringLiteral("t"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
        source.close();
        TBackupFile reader;
        QVERIFY(restoreDataFile(reader, archive, restored.dataFile(), QStringLiteral("t.zel")));
        QVERIFY(restored.reopen());
        QVERIFY(!passwordStore().read(mailPasswordKey()));

        LocalSmtpServer server(user, secret);
        QVERIFY(server.isRunning());
        TEmailForm form;
        QCOMPARE(form.username->text(), user);
        QCOMPARE(form.password->text(), QString());
        form.port->setText(QString::number(server.port()));
        form.mailTo->setText(QStringLiteral("chan@test.example"));
        form.attention->setText(QStringLiteral("陳大文"));
        showAsModal(form);
        {
            ModalScript script;
            script.expect<TInputForm>([](TInputForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("請輸入電郵密碼."));
                QCOMPARE(f.inputText->echoMode(), QLineEdit::Password);
                pressKey(f, Qt::Key_Escape);
            });
            form.sendButton->click();
            QVERIFY(script.verifyDone());
        }
        QVERIFY(!form.isSending());
        QVERIFY(form.isVisible());
        QVERIFY(server.messages().isEmpty());
        {
            ModalScript script;
            script.expect<TInputForm>([](TInputForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("請輸入電郵密碼."));
                f.inputText->setText(secret);
                pressKey(f, Qt::Key_F4);
            });
            expectSent(script);
            sendAndWait(form);
            QVERIFY(script.verifyDone());
        }
        QVERIFY(!form.isVisible());
        const QList<QJsonObject> received = server.messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][QStringLiteral("login")].toString(), user);
        QCOMPARE(passwordStore().read(mailPasswordKey()), std::optional<QString>(secret));
        QCOMPARE(passwordColumn(restored.dataFile()), QStringLiteral("''"));
    }
};

QTEST_MAIN(TestMailKeyring)
#include "tst_mailkeyring.moc"
