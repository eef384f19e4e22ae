// The status of a quotation in the windows: the editor shows it with the day
// it last changed and stores the one chosen; the quotation list shows it in a
// column, filters by it, and prints and exports the column with the rest.
#include "core/formatting.h"
#include "core/stores/quotationstore.h"
#include "gui/stringgrid.h"
#include "printing/printpreviewform.h"
#include "quotationfixture.h"
#include "quotations/quotationform.h"
#include "quotations/quotationlistform.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/pdftext.h"
#include "support/testseams.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

dbReference<Quotation> storeQuotation(const char* id, const QDate& day, QuotationStatus status, const QDate& changed) {
    Quotation q;
    q.id = QString::fromLatin1(id);
    q.transDate = dbDateTime::fromDateTime(QDateTime(day, QTime(9, 0)));
    q.title = QStringLiteral("工程 ") + q.id;
    q.discount = 100;
    q.status = static_cast<std::int8_t>(status);
    q.statusDate = dbDateTime::fromDateTime(QDateTime(changed, QTime(15, 0)));
    return insert(q);
}

// The numbers and statuses listed, top to bottom.
QString listed(const TQuotationListForm& list) {
    QStringList rows;
    for (int r = 1; r < list.grid->rowCount(); ++r)
        rows << list.grid->cells(2, r) + QLatin1Char(':') + list.grid->cells(5, r);
    return rows.join(QLatin1Char(' '));
}

} // namespace

class TestQuotationStatusWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { fixture.close(); }

    void editorShowsAndStoresStatus();
    void listFiltersByStatus();
    void listPrintoutAndExportHoldStatus();

private:
    QuotationFixture fixture;
    dbReference<Quotation> accepted;
};

void TestQuotationStatusWindows::init() {
    QVERIFY(fixture.open());
    accepted = storeQuotation("Q1", QDate(2024, 3, 1), QuotationStatus::Accepted, QDate(2024, 3, 8));
    storeQuotation("Q2", QDate(2024, 3, 5), QuotationStatus::Lost, QDate(2024, 3, 9));
    storeQuotation("Q3", QDate(2024, 3, 10), QuotationStatus::Sent, QDate(2024, 3, 10));
    storeQuotation("Q4", QDate(2024, 3, 14), QuotationStatus::New, QDate(2024, 3, 14));
    mainDatabase.commit();
}

// A new quotation is 未發出 from today; a stored one shows its status and
// date; choosing another dates it today, choosing it back keeps that date.
void TestQuotationStatusWindows::editorShowsAndStoresStatus() {
    {
        TQuotationForm fresh;
        QCOMPARE(entries(*fresh.status), QStringLiteral("未發出,已發出,已接納,不成功"));
        QCOMPARE(fresh.status->currentText(), QStringLiteral("未發出"));
        QCOMPARE(fresh.statusChanged->text(), shortDateText(QDate(2024, 3, 15)));
        Quotation record;
        fresh.storeQuotation(record);
        QCOMPARE(int(record.status), int(QuotationStatus::New));
        QCOMPARE(record.statusDate.localDate(), QDate(2024, 3, 15));
    }
    TQuotationForm editor;
    editor.loadQuotation(*QuotationStore().load(accepted));
    QCOMPARE(editor.status->currentText(), QStringLiteral("已接納"));
    QCOMPARE(editor.statusChanged->text(), shortDateText(QDate(2024, 3, 8)));
    selectEntry(*editor.status, QStringLiteral("不成功"));
    QCOMPARE(editor.statusChanged->text(), shortDateText(QDate(2024, 3, 15)));
    Quotation record = *QuotationStore().load(accepted);
    editor.storeQuotation(record);
    QCOMPARE(int(record.status), int(QuotationStatus::Lost));
    QCOMPARE(record.statusDate.localDate(), QDate(2024, 3, 15));
    mainDatabase.rollback(); // storing wrote the lines anew
}

// "狀態:" lists the quotations of one status at once; "所有" all of them.
void TestQuotationStatusWindows::listFiltersByStatus() {
    TQuotationListForm list;
    QCOMPARE(entries(*list.status), QStringLiteral("所有,未發出,已發出,已接納,不成功"));
    QCOMPARE(listed(list), QStringLiteral("Q4:未發出 Q3:已發出 Q2:不成功 Q1:已接納"));
    showAsModal(list);
    list.status->setFocus();
    pressKey(*list.status, Qt::Key_Down); // a choice by the keyboard searches at once
    QCOMPARE(list.status->currentText(), QStringLiteral("未發出"));
    QCOMPARE(listed(list), QStringLiteral("Q4:未發出"));
    selectEntry(*list.status, QStringLiteral("已接納"));
    list.searchQuotations();
    QCOMPARE(listed(list), QStringLiteral("Q1:已接納"));
    // With a text criterion as well.
    list.id->setText(QStringLiteral("Q2"));
    list.searchQuotations();
    QCOMPARE(listed(list), QString());
    selectEntry(*list.status, QStringLiteral("所有"));
    list.searchQuotations();
    QCOMPARE(listed(list), QStringLiteral("Q2:不成功"));
    list.reject();
}

// F11 prints the status column among the text columns; F5 exports it.
void TestQuotationStatusWindows::listPrintoutAndExportHoldStatus() {
    TQuotationListForm list;
    showAsModal(list);
    const QString pdf = fixture.dir->filePath(QStringLiteral("list.pdf"));
    ModalScript script;
    script.expect<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        QCOMPARE(preview.lastTextColumn, 5);
        QVERIFY(preview.pageModel().writePdf(pdf));
        preview.reject();
    });
    pressKey(list, Qt::Key_F11);
    QVERIFY(script.verifyDone());
    const QString text = pdfText(pdf);
    for (const char* expected : {"狀態", "未發出", "已發出", "不成功", "已接納"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    QVERIFY2(text.indexOf(QStringLiteral("工程 Q4")) < text.indexOf(QStringLiteral("未發出")), qPrintable(text));

    ScopedFileChooser chooser;
    const QString csv = fixture.dir->filePath(QStringLiteral("list.csv"));
    chooser->saveAnswers.push_back(csv);
    expectQuestion(script, QStringLiteral("4資料已成功輸出到") + csv + QStringLiteral(", 開啟嗎?"), false);
    pressKey(list, Qt::Key_F5);
    QVERIFY(script.verifyDone());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4 + 1); // the list exports its rows without the heading
    QVERIFY2(lines[0].endsWith(QStringLiteral("工程 Q4,未發出,100.00")), qPrintable(lines[0]));
    QVERIFY2(lines[3].endsWith(QStringLiteral("工程 Q1,已接納,100.00")), qPrintable(lines[3]));
    list.reject();
}

QTEST_MAIN(TestQuotationStatusWindows)
#include "tst_quotationstatuswindows.moc"
