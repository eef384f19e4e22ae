// "電郵報價 F10": a quotation laid out as a PDF and sent to its customer in
// one action, from the quotation list and from the editor, through the local
// SMTP server; the PDF read back with poppler's tools.
#include "quotations/quotationform.h"
#include "quotations/quotationlistform.h"

#include "core/formatting.h"
#include "core/stores/quotationstore.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "mail/emailform.h"
#include "mail/mailsettings.h"
#include "quotationfixture.h"
#include "quotations/itemtree.h"
#include "support/mailservers.h"
#include "support/modalscript.h"
#include "support/pdftext.h"
#include "support/quotationbuilder.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Takes the arguments in the order description, unit, price, quantity and passes them to
// quotationLine in its own order: description, quantity, price, unit. A line with price 0 and
// quantity 0 is used below as a heading.
QuotationItem line(const char* description, const char* unit, double price, double quantity) {
    return quotationLine(QString::fromUtf8(description), quantity, price, QString::fromUtf8(unit));
}

// Two headings with their lines: 2,400 + 1,400 + 10,260 = 14,060.
dbReference<Quotation> storeQuotation(const QString& id, const QString& title, dbReference<Customer> customer) {
    // Lines appended under a heading become its children. The headings' own zero figures add
    // nothing to the total.
    ItemTree tree;
    ItemEntry* plumbing = tree.appendLine(line("水電工程", "", 0, 0));
    tree.appendLine(line("更換水喉", "項", 1200, 2), plumbing);
    tree.appendLine(line("安裝電掣", "個", 350, 4), plumbing);
    ItemEntry* painting = tree.appendLine(line("油漆工程", "", 0, 0));
    tree.appendLine(line("牆身油漆", "平方米", 85.5, 120), painting);
    Quotation q;
    q.id = id;
    q.title = title;
    q.customer = customer;
    q.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    q.remark = QStringLiteral("價格有效期三十天\n不包括拆除");
    // stageLines fills q with the tree's lines before the insert, so the stored quotation carries
    // them. The commit lets forms opened later see the row.
    QuotationStore().stageLines(tree.lines(), q);
    const dbReference<Quotation> ref = insert(q);
    mainDatabase.commit();
    return ref;
}

// Points the mail setup at the local server, so a send in these tests reaches the test's own SMTP
// server. The stored subject is not what the e-mail form is expected to show; the tests expect a
// subject built from the quotation.
void storeServer(int port) {
    MailSetup setup;
    setup.smtpServer = QStringLiteral("127.0.0.1");
    setup.port = storedPort(port);
    setup.sender = QStringLiteral("info@office.example");
    setup.subject = QStringLiteral("這是主旨");
    setup.greetingHead = QStringLiteral("親愛的");
    setup.greetingTail = QStringLiteral("你好,");
    setup.body = QStringLiteral("附上報價單，請查收。");
    insert(setup);
    mainDatabase.commit();
}

} // namespace

// Each test gets the fixture opened by init and closed by cleanup, so no test sees another's data.
class TestQuotationMail : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fromListThroughServer();
    void notInSelectionMode();
    void fromEditorAsItStands();
    void editorMarksSentOnlyWhenSent();

private:
    QuotationFixture fixture_;
};

// QtTest calls this before every test function; the test fails at once if the fixture cannot open.
void TestQuotationMail::init() {
    QVERIFY(fixture_.open());
}

void TestQuotationMail::cleanup() {
    fixture_.close();
}

// One message for the customer, the subject naming the quotation, the PDF
// attached with the quotation's text (the stored remark included) in reading
// order and its fonts
// embedded as subsets; the temporary file is gone afterwards.
void TestQuotationMail::fromListThroughServer() {
    // The server must be running before its port is stored with storeServer.
    LocalSmtpServer server;
    QVERIFY(server.isRunning());
    storeServer(server.port());
    {
        // Gives the fixture's customer an address, so the e-mail form opens with the recipient
        // already filled in.
        zelvoCursor<Customer> c(dbCursorForUpdate);
        QVERIFY(c.at(fixture_.chan));
        c->email = QStringLiteral("chan@test.example");
        c.update();
    }
    const dbReference<Quotation> stored =
        storeQuotation(QStringLiteral("Q-2024-001"), QStringLiteral("九龍灣寫字樓裝修"), fixture_.chan);

    TQuotationListForm list;
    showAsModal(list);
    // Column 5 of the selected row is the status text; a new quotation shows 未發出.
    QCOMPARE(list.grid->cells(5, list.grid->selectedRow()), QStringLiteral("未發出"));
    QCOMPARE(list.mailAction->text(), QStringLiteral("電郵報價 F10"));
    QCOMPARE(list.mailButton->toolTip(), QStringLiteral("以PDF電郵報價單給客戶"));
    QVERIFY(list.mailAction->isEnabled());

    // Captured by reference so the attachment's path can still be checked after the form closes
    // and the file is gone.
    QString attached;
    // The expectations run in the order given, one for each dialog that opens during the key
    // press. verifyDone confirms that every one of them ran.
    ModalScript script;
    script.expect<TEmailForm>([&](TEmailForm& form) {
        QCOMPARE(form.mailTo->text(), QStringLiteral("chan@test.example"));
        QCOMPARE(form.attention->text(), QStringLiteral("陳記工程"));
        QCOMPARE(form.subject->text(), QStringLiteral("報價單 Q-2024-001 九龍灣寫字樓裝修"));
        QCOMPARE(form.attachmentList->count(), 1);
        attached = form.attachmentList->item(0)->text();
        QVERIFY(attached.endsWith(QStringLiteral("/Q-2024-001 九龍灣寫字樓裝修.pdf")));
        QVERIFY(QFile::exists(attached));
        form.sendButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isSending(), 30000); // the outcome is shown when it comes
    });
    // After a send, a yes/no form reports the outcome; F4 closes it.
    script.expect<TYesNoForm>([](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), QStringLiteral("電郵已成功傳送給 chan@test.example"));
        pressKey(f, Qt::Key_F4);
    });
    // The dialogs are modal, so the whole script runs inside this key press.
    pressKey(list, Qt::Key_F10);
    QVERIFY(script.verifyDone());
    QVERIFY(!attached.isEmpty());
    QVERIFY(!QFile::exists(attached));
    // Sent: the quotation is 已發出 as of now, committed, and listed so.
    QVERIFY(!mainDatabase.inTransaction());
    const std::optional<Quotation> sent = QuotationStore().load(stored);
    QCOMPARE(int(sent->status), int(QuotationStatus::Sent));
    // The sent date comes from the fixture's clock, not the wall clock, so it can be compared
    // exactly.
    QCOMPARE(sent->statusDate.stamp, dbDateTime::fromDateTime((*fixture_.clock)->current).stamp);
    // After the refresh the list still has the same quotation selected.
    QCOMPARE(list.selectedQuotation(), stored);
    QCOMPARE(list.grid->cells(5, list.grid->selectedRow()), QStringLiteral("已發出"));

    // Each received message is a JSON object with rcpt_tos, subject and attachments; each
    // attachment's data is base64.
    const QList<QJsonObject> received = server.messages();
    QCOMPARE(received.size(), 1);
    const QJsonObject& m = received[0];
    QCOMPARE(m[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("chan@test.example")});
    QCOMPARE(m[QStringLiteral("subject")].toString(), QStringLiteral("報價單 Q-2024-001 九龍灣寫字樓裝修"));
    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0][QStringLiteral("filename")].toString(), QStringLiteral("Q-2024-001 九龍灣寫字樓裝修.pdf"));
    QCOMPARE(attachments[0][QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));

    // The decoded attachment is written to disk so that poppler's tools read the bytes exactly as
    // they were sent.
    const QString pdf = fixture_.dir->filePath(QStringLiteral("received.pdf"));
    QFile out(pdf);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromBase64(attachments[0][QStringLiteral("data")].toString().toLatin1()));
    out.close();
    const QString text = pdfText(pdf);
    // at moves past each match, so the texts must appear in this order. For example, finding
    // "Q-2024-001" at 0 sets at to 10, and the next search starts there.
    qsizetype at = 0;
    for (const QString& expected :
         {QStringLiteral("Q-2024-001"), QStringLiteral("陳記工程"), QStringLiteral("水電工程"),
          QStringLiteral("更換水喉"), QStringLiteral("安裝電掣"), QStringLiteral("油漆工程"),
          QStringLiteral("牆身油漆"), QStringLiteral("14,060.00"), QStringLiteral("備註"),
          QStringLiteral("價格有效期三十天"), QStringLiteral("不包括拆除")}) {
        const qsizetype found = text.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(expected + QStringLiteral(" not found in order in:\n") + text));
        at = found + expected.size();
    }
    // Every font embedded as a subset of the glyphs used (the Chinese font
    // files alone are megabytes), with its Unicode map.
    const QStringList fonts = pdfFonts(pdf);
    QVERIFY(!fonts.isEmpty());
    // Six capital letters and '+' form a subset font's name prefix. The three yes values are
    // pdffonts' emb, sub and uni columns.
    static const QRegularExpression embedded(QStringLiteral("^[A-Z]{6}\\+\\S+.*\\byes\\s+yes\\s+yes\\b"));
    for (const QString& font : fonts)
        QVERIFY2(embedded.match(font).hasMatch(), qPrintable(font));
    // The size limit only holds when the fonts are subset rather than embedded whole.
    QVERIFY2(QFileInfo(pdf).size() < 200000, qPrintable(QString::number(QFileInfo(pdf).size())));
}

// In selection mode the list offers no e-mail: F10 opens nothing.
void TestQuotationMail::notInSelectionMode() {
    // Stored so that the list has a row to select.
    storeQuotation(QStringLiteral("Q-1"), QStringLiteral("工程"), fixture_.chan);
    TQuotationListForm list;
    // Hiding the action panel puts the list in selection mode.
    list.actionPanel->hide();
    showAsModal(list);
    // A row is selected, so the disabled action is not caused by an empty list.
    QVERIFY(list.grid->selectedRow() > 0);
    QVERIFY(!list.mailAction->isEnabled());
    ModalScript script; // any dialog would fail the test
    pressKey(list, Qt::Key_F10);
    QVERIFY(script.verifyDone());
    // Closes the modal list.
    list.reject();
}

// The editor sends what it shows, unsaved changes included, after the save
// checks; nothing is stored. A customer without an e-mail address leaves the
// recipient empty and focused.
void TestQuotationMail::fromEditorAsItStands() {
    // This customer has no e-mail address, so the recipient starts empty.
    Customer wong;
    wong.name = QStringLiteral("王先生");
    const dbReference<Customer> customer = insert(wong);
    const dbReference<Quotation> stored =
        storeQuotation(QStringLiteral("Q-2024-002"), QStringLiteral("原來的工程"), customer);
    {
        // A new editor with no lines. F10 runs the save checks first, so the refusal message
        // appears and no e-mail form opens.
        TQuotationForm empty;
        showAsModal(empty);
        empty.id->setText(QStringLiteral("Q-NEW"));
        ModalScript script;
        script.expect<TYesNoForm>([](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), QStringLiteral("最少要輸入一個報價項目"));
            pressKey(f, Qt::Key_F4);
        });
        pressKey(empty, Qt::Key_F10);
        QVERIFY(script.verifyDone());
        empty.reject();
    }

    // The record is read from the database; the title is changed only in the form.
    zelvoCursor<Quotation> record;
    QVERIFY(record.at(stored));
    TQuotationForm editor;
    editor.loadQuotation(record.record);
    // The attachment's file name has ':' and '/' replaced by '_', while the subject and the PDF
    // keep the title as typed.
    editor.title->setText(QStringLiteral("修訂: 工程/二期"));
    showAsModal(editor);
    QString attached;
    ModalScript script;
    script.expect<TEmailForm>([&](TEmailForm& form) {
        QCOMPARE(form.mailTo->text(), QString());
        // With no address, the focus is on the empty recipient field.
        QCOMPARE(form.focusWidget(), form.mailTo);
        QCOMPARE(form.attention->text(), QStringLiteral("王先生"));
        QCOMPARE(form.subject->text(), QStringLiteral("報價單 Q-2024-002 修訂: 工程/二期"));
        attached = form.attachmentList->item(0)->text();
        QVERIFY(attached.endsWith(QStringLiteral("/Q-2024-002 修訂_ 工程_二期.pdf")));
        const QString text = pdfText(attached);
        QVERIFY2(text.contains(QStringLiteral("修訂: 工程/二期")), qPrintable(text));
        // Cancel closes the form without sending.
        form.cCancel->click();
    });
    pressKey(editor, Qt::Key_F10);
    QVERIFY(script.verifyDone());
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.status->currentText(), QStringLiteral("未發出")); // closed without sending
    QVERIFY(!attached.isEmpty());
    QVERIFY(!QFile::exists(attached));
    editor.reject();
    // The rollback discards anything staged; the title read back is the original, so the edit was
    // never stored.
    mainDatabase.rollback();
    QVERIFY(record.at(stored));
    QCOMPARE(record->title, QStringLiteral("原來的工程"));
}

// A message sent from the editor makes the quotation 已發出 on that day, in
// the editor (stored with the quotation); a quotation already accepted stays
// so. A status chosen by hand is dated the day it is chosen.
void TestQuotationMail::editorMarksSentOnlyWhenSent() {
    LocalSmtpServer server;
    QVERIFY(server.isRunning());
    storeServer(server.port());
    {
        zelvoCursor<Customer> c(dbCursorForUpdate);
        QVERIFY(c.at(fixture_.chan));
        c->email = QStringLiteral("chan@test.example");
        c.update();
    }
    const dbReference<Quotation> stored =
        storeQuotation(QStringLiteral("Q-2024-003"), QStringLiteral("外牆維修"), fixture_.chan);
    TQuotationForm editor;
    editor.loadQuotation(*QuotationStore().load(stored));
    QCOMPARE(editor.status->currentText(), QStringLiteral("未發出"));
    showAsModal(editor);
    // Each call runs one full send-and-confirm cycle with a fresh script, so both sends below
    // check the same sequence of dialogs.
    const auto send = [&] {
        ModalScript script;
        script.expect<TEmailForm>([](TEmailForm& form) {
            form.sendButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(!form.isSending(), 30000);
        });
        script.expect<TYesNoForm>([](TYesNoForm& f) { pressKey(f, Qt::Key_F4); });
        pressKey(editor, Qt::Key_F10);
        QVERIFY(script.verifyDone());
    };

    (*fixture_.clock)->current = QDateTime(QDate(2024, 3, 18), QTime(9, 15));
    send();
    QCOMPARE(editor.status->currentText(), QStringLiteral("已發出"));
    QCOMPARE(editor.statusChanged->text(), shortDateText(QDate(2024, 3, 18)));
    Quotation record = *QuotationStore().load(stored);
    QCOMPARE(int(record.status), int(QuotationStatus::New)); // nothing stored until saved
    // storeQuotation copies the editor's status and its date (2024/3/18 09:15) into record.
    editor.storeQuotation(record);
    QCOMPARE(int(record.status), int(QuotationStatus::Sent));
    QCOMPARE(record.statusDate.stamp, dbDateTime::fromDateTime((*fixture_.clock)->current).stamp);

    (*fixture_.clock)->current = QDateTime(QDate(2024, 3, 25), QTime(16, 0));
    // The combo's index is used as the QuotationStatus value. Choosing a status by hand dates it
    // 3/25 from the clock.
    editor.status->setCurrentIndex(int(QuotationStatus::Accepted));
    QCOMPARE(editor.statusChanged->text(), shortDateText(QDate(2024, 3, 25)));
    (*fixture_.clock)->current = QDateTime(QDate(2024, 3, 28), QTime(16, 0));
    send();
    QCOMPARE(editor.status->currentText(), QStringLiteral("已接納"));
    QCOMPARE(editor.statusChanged->text(), shortDateText(QDate(2024, 3, 25)));
    // Both sends reached the server, even though the second one did not change the status.
    QCOMPARE(server.messages().size(), 2);
    editor.reject();
    // Discards the record staged in this test.
    mainDatabase.rollback();
}

// Q_OBJECT is declared in this .cpp file, so the generated moc file must be included after the
// class.
QTEST_MAIN(TestQuotationMail)
#include "tst_quotationmail.moc"
