// Mailing a document the program wrote: the window addressed to the
// customer with the document first among the attachments, the document sent
// as it is, its temporary folder gone afterwards, the stored defaults kept.
#include "mail/documentmail.h"

#include "core/startfolder.h"
#include "gui/dialogs.h"
#include "mail/emailform.h"
#include "support/mailservers.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestDocumentMail : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileNames_data();
    void fileNames();
    void sentToCustomer();
    void withoutAddress_data();
    void withoutAddress();
    void presetsLeaveTheDocumentOut();

private:
    // A temporary folder holding "<name>" with the given bytes.
    std::unique_ptr<QTemporaryDir> document(const QString& name, const QByteArray& data);

    std::unique_ptr<TestDataFile> data_;
};

void TestDocumentMail::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
}

void TestDocumentMail::cleanup() {
    data_.reset();
}

std::unique_ptr<QTemporaryDir> TestDocumentMail::document(const QString& name, const QByteArray& data) {
    auto folder = std::make_unique<QTemporaryDir>();
    QFile file(folder->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qWarning("cannot write the document");
    return folder;
}

void TestDocumentMail::fileNames_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::newRow("as it is") << "Q-2024-001 九龍灣工程"
                              << "Q-2024-001 九龍灣工程.pdf";
    QTest::newRow("forbidden characters") << "Q/1 a\\b:c*d?e\"f<g>h|i\tj"
                                          << "Q_1 a_b_c_d_e_f_g_h_i_j.pdf";
    QTest::newRow("blanks and dots at the ends") << " Q-1 工程.. "
                                                 << "Q-1 工程.pdf";
    QTest::newRow("nothing left") << " . "
                                  << "_.pdf";
    QTest::newRow("long") << QString(120, QChar(0x5DE5)) << QString(65, QChar(0x5DE5)) + QStringLiteral(".pdf");
}

void TestDocumentMail::fileNames() {
    QFETCH(QString, base);
    QFETCH(QString, name);
    QCOMPARE(documentFileName(base, QStringLiteral("pdf")), name);
}

// Sent through the configured server: one message to the customer, the
// document attached byte for byte; afterwards the folder is gone and the
// stored subject and attachments are the defaults they were.
void TestDocumentMail::sentToCustomer() {
    LocalSmtpServer server;
    QVERIFY(server.isRunning());
    {
        TEmailForm setup; // stores the defaults, then the server
        setup.smtpServer->setText(QStringLiteral("127.0.0.1"));
        setup.port->setText(QString::number(server.port()));
        setup.mailFrom->setText(QStringLiteral("info@office.example"));
        setup.attachmentList->addItem(QStringLiteral("/srv/terms.pdf"));
        setup.cCancel->click();
    }
    Customer c;
    c.name = QStringLiteral("陳大文");
    c.email = QStringLiteral("chan@test.example");
    const dbReference<Customer> customer = insert(c);

    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(2000, '\x9c') + "\n%%EOF\n";
    const QString name = QStringLiteral("Q-1 九龍灣工程.pdf");
    auto folder = document(name, pdf);
    const QString folderPath = folder->path();
    const QString subject = QStringLiteral("報價單 Q-1 九龍灣工程");

    ModalScript script;
    script.expect<TEmailForm>([&](TEmailForm& form) {
        QCOMPARE(form.mailTo->text(), QStringLiteral("chan@test.example"));
        QCOMPARE(form.attention->text(), QStringLiteral("陳大文"));
        QCOMPARE(form.subject->text(), subject);
        QCOMPARE(form.attachmentList->count(), 2);
        QCOMPARE(form.attachmentList->item(0)->text(), folderPath + QLatin1Char('/') + name);
        QCOMPARE(form.attachmentList->currentRow(), 0);
        form.attachmentList->setCurrentRow(1); // this message only: without the terms
        form.attachmentList->takeItem(1);
        form.sendButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isSending(), 30000); // the outcome is shown when it comes
    });
    script.expect<TYesNoForm>([](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), QStringLiteral("電郵已成功傳送給 chan@test.example"));
        pressKey(f, Qt::Key_F4);
    });
    QCOMPARE(mailDocument(nullptr, customer, subject, std::move(folder), name), int(QDialog::Accepted));
    QVERIFY(script.verifyDone());
    QVERIFY(!QFile::exists(folderPath));

    const QList<QJsonObject> received = server.messages();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0][QStringLiteral("subject")].toString(), subject);
    QCOMPARE(received[0][QStringLiteral("rcpt_tos")].toArray().size(), 1);
    const QJsonArray attachments = received[0][QStringLiteral("attachments")].toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0][QStringLiteral("filename")].toString(), name);
    QCOMPARE(attachments[0][QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
    QCOMPARE(QByteArray::fromBase64(attachments[0][QStringLiteral("data")].toString().toLatin1()), pdf);

    dbCursor<MailSetup> stored;
    QCOMPARE(stored.select(), 1);
    QCOMPARE(stored->subject, QStringLiteral("這是主旨"));
    QCOMPARE(stored->attachment, QStringLiteral("/srv/terms.pdf"));
    QCOMPARE(stored->smtpServer, QStringLiteral("127.0.0.1"));
}

// No customer, or one without an e-mail address: the window still opens
// with the document, the recipient empty and focused; closing without
// sending removes the document too.
void TestDocumentMail::withoutAddress_data() {
    QTest::addColumn<bool>("withCustomer");
    QTest::newRow("customer without address") << true;
    QTest::newRow("no customer") << false;
}

void TestDocumentMail::withoutAddress() {
    QFETCH(bool, withCustomer);
    dbReference<Customer> customer;
    if (withCustomer) {
        Customer c;
        c.name = QStringLiteral("李先生");
        c.email = QStringLiteral("  ");
        customer = insert(c);
    }
    auto folder = document(QStringLiteral("Q-2.pdf"), "%PDF-1.4\n");
    const QString folderPath = folder->path();
    ModalScript script;
    script.expect<TEmailForm>([&](TEmailForm& form) {
        QCOMPARE(form.mailTo->text(), QString());
        QCOMPARE(form.focusWidget(), form.mailTo);
        QCOMPARE(form.attention->text(), withCustomer ? QStringLiteral("李先生") : QString());
        QCOMPARE(form.attachmentList->item(0)->text(), folderPath + QStringLiteral("/Q-2.pdf"));
        QVERIFY(QFile::exists(form.attachmentList->item(0)->text()));
        form.cCancel->click();
    });
    QCOMPARE(
        mailDocument(nullptr, customer, QStringLiteral("報價單 Q-2 "), std::move(folder), QStringLiteral("Q-2.pdf")),
        int(QDialog::Rejected));
    QVERIFY(script.verifyDone());
    QVERIFY(!QFile::exists(folderPath));
}

// The document is this message's temporary file: a preset made or changed
// in its window never stores it, and applying a preset keeps it first, so
// that a later message does not carry a file that is gone.
void TestDocumentMail::presetsLeaveTheDocumentOut() {
    Mail terms;
    terms.name = QStringLiteral("條款");
    terms.subject = QStringLiteral("條款");
    terms.attachment = QStringLiteral("/srv/terms.pdf");
    insert(terms);
    mainDatabase.commit();

    auto answerName = [](ModalScript& script, const QString& name) {
        script.expect<TInputForm>([name](TInputForm& f) {
            f.inputText->setText(name);
            pressKey(f, Qt::Key_F4);
        });
    };
    auto folder = document(QStringLiteral("Q-3.pdf"), "%PDF-1.4\n");
    const QString doc = folder->filePath(QStringLiteral("Q-3.pdf"));
    ModalScript script;
    script.expect<TEmailForm>([&](TEmailForm& form) {
        form.attachmentList->addItem(QStringLiteral("/srv/price.xlsx"));
        form.insertCategory->click(); // "報價", applied at once
        QCOMPARE(form.attachmentList->count(), 2);
        QCOMPARE(form.attachmentList->item(0)->text(), doc);
        QCOMPARE(form.attachmentList->item(1)->text(), QStringLiteral("/srv/price.xlsx"));

        form.mailSetting->setCurrentIndex(0);
        emit form.mailSetting->activated(0); // 條款
        QCOMPARE(form.attachmentList->count(), 2);
        QCOMPARE(form.attachmentList->item(0)->text(), doc);
        QCOMPARE(form.attachmentList->item(1)->text(), QStringLiteral("/srv/terms.pdf"));
        QCOMPARE(form.attachmentList->currentRow(), 0);

        form.updateCategory->click(); // 條款 again, from the fields
        form.cCancel->click();
    });
    answerName(script, QStringLiteral("報價"));
    script.expect<TYesNoForm>([](TYesNoForm& f) { pressKey(f, Qt::Key_F4); }); // "儲存以上設定在 '條款' 嗎?"
    answerName(script, QStringLiteral("條款"));
    script.expect<TYesNoForm>([](TYesNoForm& f) { // the changed message given up with 退出
        QCOMPARE(f.msg->text(), QStringLiteral("放棄更改?"));
        pressKey(f, Qt::Key_F4);
    });
    mailDocument(nullptr, {}, QStringLiteral("報價單 Q-3"), std::move(folder), QStringLiteral("Q-3.pdf"));
    QVERIFY(script.verifyDone());

    QStringList stored;
    dbCursor<Mail> presets;
    QCOMPARE(presets.select(), 2);
    do {
        stored << presets->name + QLatin1Char('=') + presets->attachment;
    } while (presets.next());
    QCOMPARE(stored, QStringList({QStringLiteral("條款=/srv/terms.pdf"), QStringLiteral("報價=/srv/price.xlsx")}));
}

QTEST_MAIN(TestDocumentMail)
#include "tst_documentmail.moc"
