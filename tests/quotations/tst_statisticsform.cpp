// The statistics window on a small data file under the offscreen platform:
// the bars and labels read from its chart objects for each kind of period
// and a customer category, the figures as shown, the printed page read back
// from a PDF with pdftotext, the export (a workbook read with openpyxl and a
// PNG picture), and the main window's F6.
#include "quotations/statisticsform.h"

#include "app/mainform.h"
#include "core/db/schema.h"
#include "core/formatting.h"
#include "core/startup.h"
#include "gui/dialogs.h"
#include "printing/printpreviewform.h"
#include "quotationfixture.h"
#include "support/dialogsteps.h"
#include "support/externalreader.h"
#include "support/modalscript.h"
#include "support/pdftext.h"
#include "support/testseams.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedBarSeries>

namespace {

// Stores one quotation at 11:00 on the given day and returns its reference. The amount goes into
// the discount field, and every total the tests expect is a sum of these amounts. An empty
// customer reference gives a quotation with no customer.
dbReference<Quotation> storeQuotation(const char* id, const QDate& day, dbReference<Customer> customer,
                                      QuotationStatus status, double amount) {
    Quotation q;
    q.id = QString::fromLatin1(id);
    q.transDate = dbDateTime::fromDateTime(QDateTime(day, QTime(11, 0)));
    q.customer = customer;
    q.status = static_cast<std::int8_t>(status);
    q.discount = amount;
    return insert(q);
}

// Returns null when the chart has no series, more than one series, or a series that is not a bar
// series. In those cases barValues gives an empty list and the qobject_cast checks in
// lastTwelveMonths fail.
QAbstractBarSeries* onlySeries(const QChart& chart) {
    const QList<QAbstractSeries*> series = chart.series();
    return series.size() == 1 ? qobject_cast<QAbstractBarSeries*>(series[0]) : nullptr;
}

// The categories of the chart's category axis.
QStringList categories(const QChart& chart) {
    // The first bar category axis found decides the result. A chart without one yields an empty
    // list, which is what the empty period in otherPeriodsAndCategory expects of the customer
    // chart.
    for (QAbstractAxis* axis : chart.axes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(axis))
            return c->categories();
    return {};
}

// Each set as "name: value value ...", the values with two decimals.
QStringList barValues(const QChart& chart) {
    // One string per bar set, in the series' set order. For example, the accepted set over twelve
    // months reads "已接納: 0.00 12345.67 0.00 … 1000.00".
    QStringList out;
    if (QAbstractBarSeries* series = onlySeries(chart))
        for (const QBarSet* set : series->barSets()) {
            QStringList values;
            for (int i = 0; i < set->count(); ++i)
                values << QString::number(set->at(i), 'f', 2);
            out << set->label() + QStringLiteral(": ") + values.join(QLatin1Char(' '));
        }
    return out;
}

// The default period as the window names it.
QString twelveMonths() {
    // Today is 2024-03-15 in the fixture, so the twelve months run from the first day of April
    // 2023 to the last day of March 2024. These are formatted with the same shortDateText the
    // window uses.
    return shortDateText(QDate(2023, 4, 1)) + QStringLiteral(" 至 ") + shortDateText(QDate(2024, 3, 31));
}

// The label texts in the form's own order. Going by the values checked below, that order is count,
// quoted total, accepted total, rate by count, rate by amount, average.
QStringList figures(const TStatisticsForm& form) {
    QStringList out;
    for (const QLabel* l : form.figureLabels)
        out << l->text();
    return out;
}

} // namespace

// The fixture is opened in init and closed in cleanup, so every test starts from the same seven
// quotations.
class TestStatisticsForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { fixture.close(); }

    void creation();
    void lastTwelveMonths();
    void otherPeriodsAndCategory();
    void customersOfOneNameKeepTheirBars();
    void printedPageHoldsTheFigures();
    void exportWritesWorkbookAndPicture();
    void exportRefusesOtherFormatsAndKeepsFiles();
    void mainWindowF6();

private:
    QuotationFixture fixture;
    // The customer added in init with no category; customersOfOneNameKeepTheirBars adds a second
    // customer of the same name.
    dbReference<Customer> wong;
    // The only customer category, so the category list reads 所有 followed by 住宅.
    dbReference<CustomerCategory> homes;
};

// Today is 2024-03-15. 陳記工程 is a home customer; 李氏五金 (marked
// removed) and 王先生 have no category.
void TestStatisticsForm::init() {
    // The fixture must open before anything is inserted; a failure stops the test before any rows
    // are written.
    QVERIFY(fixture.open());
    homes = insert(CustomerCategory{QStringLiteral("住宅"), 1});
    {
        // Gives the fixture's existing customer chan the new category by updating the row through
        // a cursor, rather than inserting a new customer.
        zelvoCursor<Customer> c(dbCursorForUpdate);
        c.at(fixture.chan);
        c->category = homes;
        c.update();
    }
    Customer w;
    w.name = QStringLiteral("王先生");
    wong = insert(w);
    storeQuotation("Q1", QDate(2024, 3, 2), fixture.chan, QuotationStatus::Accepted, 1000);
    storeQuotation("Q2", QDate(2024, 3, 10), fixture.lee, QuotationStatus::Lost, 500.5);
    // No customer: this quotation counts in the totals but never in the customer ranking. It also
    // drops out once a category is chosen, which is why 住宅 this month counts 2, not 3.
    storeQuotation("Q3", QDate(2024, 3, 14), {}, QuotationStatus::Sent, 250);
    storeQuotation("Q4", QDate(2024, 1, 20), fixture.chan, QuotationStatus::Sent, 2000);
    // 2023-05-05 is one day after the date range that otherPeriodsAndCategory ends on 2023-05-04,
    // so that range holds only Q6.
    storeQuotation("Q5", QDate(2023, 5, 5), wong, QuotationStatus::Accepted, 12345.67);
    // 2023-03-31 is the day before the twelve-month period starts, so the default view leaves it
    // out: 6 quotations, not 7.
    storeQuotation("Q6", QDate(2023, 3, 31), fixture.chan, QuotationStatus::Accepted, 99999);
    // Status New is counted with Sent as waiting: March's waiting bar is 250 + 19.3 = 269.30.
    storeQuotation("Q7", QDate(2024, 3, 9), fixture.chan, QuotationStatus::New, 19.3);
    // Commits the rows before the test body runs. creation then checks that building the form
    // leaves no transaction open.
    mainDatabase.commit();
}

void TestStatisticsForm::creation() {
    TStatisticsForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("報價統計"));
    QCOMPARE(entries(*form.period), QStringLiteral("本月,本年,過去十二個月,日期範圍"));
    QCOMPARE(form.period->currentText(), QStringLiteral("過去十二個月"));
    QCOMPARE(entries(*form.category), QStringLiteral("所有,住宅"));
    QVERIFY(!form.fromDate->isEnabled());
    QVERIFY(!form.toDate->isEnabled());
    // Each entry ties a menu action and its button to one caption and one function key, so the
    // loop checks all four pairs alike.
    const QList<std::tuple<QAction*, QPushButton*, QString, int>> actions{
        {form.exportAction, form.exportButton, "輸出 F5", Qt::Key_F5},
        {form.printAction, form.printButton, "列印 F11", Qt::Key_F11},
        {form.helpAction, form.helpButton, "說明 F1", Qt::Key_F1},
        {form.closeAction, form.closeButton, "關閉 F12", Qt::Key_F12}};
    for (const auto& [action, button, caption, key] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
    }
    QVERIFY(!mainDatabase.inTransaction());

    ScopedShell shell;
    const QString help = fixture.dir->filePath(QStringLiteral("help/statistics.htm"));
    QVERIFY(QDir().mkpath(fixture.dir->filePath(QStringLiteral("help"))));
    QFile page(help);
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    showAsModal(form);
    pressKey(form, Qt::Key_F1);
    QCOMPARE(shell->opened, QStringList{help});
    pressKey(form, Qt::Key_F12);
    QVERIFY(!form.isVisible());
    // F12 closes the dialog as rejected, not accepted.
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

// Twelve stacked bars from April 2023 to March 2024, each split into
// accepted, lost and waiting; the three customers ranked, the highest on top,
// the removed one marked; the figures formatted as amounts and rates.
void TestStatisticsForm::lastTwelveMonths() {
    TStatisticsForm form;
    QVERIFY(qobject_cast<QStackedBarSeries*>(onlySeries(*form.monthChart)));
    const QStringList months = categories(*form.monthChart);
    QCOMPARE(months.size(), 12);
    QCOMPARE(months.first(), QStringLiteral("2023年4月"));
    QCOMPARE(months.last(), QStringLiteral("2024年3月"));
    // Eight zero months followed by a space. The lines below append the last four months, so each
    // row has twelve values.
    const QString none = QStringLiteral("0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 ");
    QCOMPARE(barValues(*form.monthChart),
             (QStringList{"已接納: 0.00 12345.67 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1000.00",
                          "不成功: " + none + "0.00 0.00 0.00 500.50", "待定: " + none + "0.00 2000.00 0.00 269.30"}));

    QVERIFY(qobject_cast<QHorizontalBarSeries*>(onlySeries(*form.customerChart)));
    // Ranked by quoted total in ascending order: 李氏五金 500.50, then 陳記工程 1000 + 2000 + 19.3 =
    // 3019.30, then 王先生 12345.67. 陳記工程's rate is 1 accepted of 3, so 33.3%.
    QCOMPARE(categories(*form.customerChart),
             (QStringList{"李氏五金 (已被刪除) 接納率 0.0%", "陳記工程 接納率 33.3%", "王先生 接納率 100.0%"}));
    QCOMPARE(barValues(*form.customerChart), QStringList{"報價總額: 500.50 3019.30 12345.67"});

    // 6 quotations, 16,115.47 quoted, 13,345.67 accepted.
    QCOMPARE(figures(form), (QStringList{"6", "16,115.47", "13,345.67", "33.3%", "82.8%", "2,685.91"}));
}

void TestStatisticsForm::otherPeriodsAndCategory() {
    TStatisticsForm form;
    // This month holds Q1, Q2, Q3 and Q7: 4 quotations, 1769.80 quoted, 1000 accepted. That gives
    // 25.0% by count, 56.5% by amount, and an average of 442.45.
    selectEntry(*form.period, QStringLiteral("本月"));
    QCOMPARE(categories(*form.monthChart), QStringList{"2024年3月"});
    QCOMPARE(barValues(*form.monthChart), (QStringList{"已接納: 1000.00", "不成功: 500.50", "待定: 269.30"}));
    QCOMPARE(figures(form), (QStringList{"4", "1,769.80", "1,000.00", "25.0%", "56.5%", "442.45"}));

    // Only 陳記工程 is in 住宅, leaving Q1 and Q7. That is 1019.30 quoted, 1000 accepted, 50.0% by count
    // and 98.1% by amount.
    selectEntry(*form.category, QStringLiteral("住宅"));
    QCOMPARE(categories(*form.customerChart), QStringList{"陳記工程 接納率 50.0%"});
    QCOMPARE(figures(form), (QStringList{"2", "1,019.30", "1,000.00", "50.0%", "98.1%", "509.65"}));

    // The category stays 住宅, so this year counts Q1, Q4 and Q7: 3 quotations.
    selectEntry(*form.period, QStringLiteral("本年"));
    QCOMPARE(categories(*form.monthChart).size(), 12);
    QCOMPARE(categories(*form.monthChart).first(), QStringLiteral("2024年1月"));
    QCOMPARE(figures(form).first(), QStringLiteral("3"));

    // A date range across the turn of a month, the category back to all.
    selectEntry(*form.category, QStringLiteral("所有"));
    selectEntry(*form.period, QStringLiteral("日期範圍"));
    QVERIFY(form.fromDate->isEnabled());
    form.fromDate->setDate(QDate(2023, 3, 31));
    form.toDate->setDate(QDate(2023, 5, 4));
    // A range from 31 March to 4 May spans three calendar months, so there are three categories,
    // even though only Q6 on the first day falls inside it.
    QCOMPARE(categories(*form.monthChart), (QStringList{"2023年3月", "2023年4月", "2023年5月"}));
    QCOMPARE(barValues(*form.monthChart).first(), QStringLiteral("已接納: 99999.00 0.00 0.00"));
    QCOMPARE(figures(form), (QStringList{"1", "99,999.00", "99,999.00", "100.0%", "100.0%", "99,999.00"}));

    // A period without quotations: bars of nothing, no ranking, no rates.
    form.fromDate->setDate(QDate(2020, 1, 1));
    form.toDate->setDate(QDate(2020, 1, 31));
    QCOMPARE(barValues(*form.monthChart), (QStringList{"已接納: 0.00", "不成功: 0.00", "待定: 0.00"}));
    QVERIFY(categories(*form.customerChart).isEmpty());
    // With nothing quoted, the amounts show as formatAmount(0), and the rates and the average show
    // as "-" instead of dividing by zero.
    QCOMPARE(figures(form), (QStringList{"0", formatAmount(0), formatAmount(0), "-", "-", "-"}));
}

// Two customers of the same name (and rate) are two bars, each labelled.
void TestStatisticsForm::customersOfOneNameKeepTheirBars() {
    Customer other;
    other.name = QStringLiteral("王先生");
    // A second 王先生 with 700 accepted, ranked between 李氏五金 500.50 and 陳記工程 3019.30.
    storeQuotation("Q8", QDate(2024, 2, 1), insert(other), QuotationStatus::Accepted, 700);
    mainDatabase.commit();
    TStatisticsForm form;
    const QStringList names = categories(*form.customerChart);
    QCOMPARE(names.size(), 4);
    QCOMPARE(names[1], QStringLiteral("王先生 接納率 100.0%"));
    // The later label of the two identical ones carries a trailing zero-width space, so the
    // category axis holds two distinct names and both bars stay.
    QCOMPARE(names[3], QStringLiteral("王先生 接納率 100.0%") + QChar(0x200B));
    QCOMPARE(barValues(*form.customerChart), QStringList{"報價總額: 500.50 700.00 3019.30 12345.67"});
}

// F11: the preview holds the charts as a picture and the figures and the
// ranked customers as text.
void TestStatisticsForm::printedPageHoldsTheFigures() {
    // The company name is expected first on the printed page.
    companyName = QStringLiteral("利達工程有限公司");
    TStatisticsForm form;
    showAsModal(form);
    const QString pdf = fixture.dir->filePath(QStringLiteral("statistics.pdf"));
    ModalScript script;
    script.expect<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        const PageModel& pages = preview.pageModel();
        QCOMPARE(pages.numPages(), 1);
        int pictures = 0;
        // Exactly one picture object is allowed on page 1: both charts together form a single
        // picture.
        for (const PageObject& o : pages.objects(1))
            if (o.kind == PageObject::Picture) {
                ++pictures;
                QVERIFY(!o.picture.isNull());
                QVERIFY(o.box.width() > 150); // across the page
            }
        QCOMPARE(pictures, 1);
        // The page is written to PDF inside the preview callback, before reject() closes the
        // preview, so pdftotext can read it afterwards.
        QVERIFY(pages.writePdf(pdf));
        preview.reject();
    });
    pressKey(form, Qt::Key_F11);
    QVERIFY(script.verifyDone());
    const QString text = pdfText(pdf);
    // Each expected text is searched for from the end of the previous match, so the loop checks
    // the order of the texts as well as their presence.
    qsizetype at = 0;
    for (const QString& expected : {QStringLiteral("利達工程有限公司"),
                                    QStringLiteral("報價統計"),
                                    twelveMonths(),
                                    QStringLiteral("客戶類別: 所有"),
                                    QStringLiteral("報價數目:"),
                                    QStringLiteral("6"),
                                    QStringLiteral("接納率 (按數目):"),
                                    QStringLiteral("33.3%"),
                                    QStringLiteral("報價總額:"),
                                    QStringLiteral("16,115.47"),
                                    QStringLiteral("接納率 (按金額):"),
                                    QStringLiteral("82.8%"),
                                    QStringLiteral("接納總額:"),
                                    QStringLiteral("13,345.67"),
                                    QStringLiteral("平均金額:"),
                                    QStringLiteral("2,685.91"),
                                    QStringLiteral("王先生"),
                                    QStringLiteral("12,345.67"),
                                    QStringLiteral("100.0%"),
                                    QStringLiteral("陳記工程"),
                                    QStringLiteral("3,019.30"),
                                    QStringLiteral("李氏五金 (已被刪除)")}) {
        const qsizetype found = text.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(expected + QStringLiteral(" not found in order in:\n") + text));
        at = found + expected.size();
    }
}

// F5: the workbook named as chosen (".xlsx" added) with the figures, the
// months and the ranking; the picture of the charts beside it.
void TestStatisticsForm::exportWritesWorkbookAndPicture() {
    TStatisticsForm form;
    showAsModal(form);
    ScopedFileChooser chooser;
    ScopedShell shell;
    const QString base = fixture.dir->filePath(QStringLiteral("統計 三月"));
    // The name is given without an extension; the export adds .xlsx, and the picture takes the
    // same base with .png.
    chooser->saveAnswers.push_back(base);
    ModalScript script;
    expectQuestion(script,
                   QStringLiteral("統計已成功輸出到") + base + QStringLiteral(".xlsx 及 ") + base +
                       QStringLiteral(".png, 開啟嗎?"),
                   true);
    pressKey(form, Qt::Key_F5);
    QVERIFY(script.verifyDone());
    QCOMPARE(shell->opened, QStringList{base + QStringLiteral(".xlsx")});

    const QImage picture(base + QStringLiteral(".png"));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), form.chartPicture().size());

    // Prints every sheet as JSON: one string per row, cells joined by "|", numbers with two
    // decimals and empty cells as "".
    const QByteArray out = runPython(QStringLiteral(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def text(v):
    if v is None: return ""
    return v if isinstance(v, str) else "%.2f" % v
print(json.dumps({s.title: ["|".join(text(c.value) for c in row) for row in s.iter_rows()] for s in book.worksheets},
                 ensure_ascii=False))
)"),
                                     {base + QStringLiteral(".xlsx")});
    const QJsonObject sheets = QJsonDocument::fromJson(out).object();
    // QJsonObject keeps its keys sorted, so the sheet names are compared in that sorted order
    // rather than the workbook's order.
    QCOMPARE(sheets.keys(), (QStringList{"客戶", "每月", "統計"}));
    const QJsonArray figures = sheets[QStringLiteral("統計")].toArray();
    QCOMPARE(figures[0].toString(), QStringLiteral("報價統計|") + twelveMonths() + QStringLiteral("  客戶類別: 所有"));
    QCOMPARE(figures[3].toString(), QStringLiteral("報價總額|16,115.47"));
    QCOMPARE(figures[6].toString(), QStringLiteral("接納率 (按金額)|82.8%"));
    const QJsonArray months = sheets[QStringLiteral("每月")].toArray();
    // One header row plus the twelve months.
    QCOMPARE(months.size(), 13);
    QCOMPARE(months[0].toString(), QStringLiteral("月份|已接納|不成功|待定|報價總額|報價數目"));
    // March's total is 1000 + 500.50 + 269.30 = 1769.80 across its 4 quotations.
    QCOMPARE(months[12].toString(), QStringLiteral("2024年3月|1000.00|500.50|269.30|1769.80|4"));
    const QJsonArray customers = sheets[QStringLiteral("客戶")].toArray();
    // One header row and three customers, listed from the highest total down, unlike the ascending
    // chart axis.
    QCOMPARE(customers.size(), 4);
    QCOMPARE(customers[1].toString(), QStringLiteral("王先生|1|12345.67|12345.67|100.0%"));
    QCOMPARE(customers[3].toString(), QStringLiteral("李氏五金 (已被刪除)|1|500.50|0.00|0.0%"));
}

// A name of another format is refused before anything is written; existing
// files are replaced only when the user says so.
void TestStatisticsForm::exportRefusesOtherFormatsAndKeepsFiles() {
    TStatisticsForm form;
    showAsModal(form);
    ScopedFileChooser chooser;
    const QString csv = fixture.dir->filePath(QStringLiteral("s.csv"));
    const QString xlsx = fixture.dir->filePath(QStringLiteral("s.xlsx"));
    const QString png = fixture.dir->filePath(QStringLiteral("s.png"));
    // The first F5 receives the .csv name and is refused. The second receives the .xlsx name and
    // meets the existing .png.
    chooser->saveAnswers = {csv, xlsx};
    QFile old(png);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ModalScript script;
    expectInfo(script, QStringLiteral("統計只可以輸出為 .xlsx 檔案."));
    // The replace question is asked although only the .png exists. Answering no leaves both files
    // untouched.
    expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), false);
    pressKey(form, Qt::Key_F5);
    pressKey(form, Qt::Key_F5);
    QVERIFY(script.verifyDone());
    // The refused name creates no file, and the refused replacement writes no workbook either.
    QVERIFY(!QFile::exists(csv));
    QVERIFY(!QFile::exists(xlsx));
    QFile kept(png);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
}

// "統計 F6" in the main window, with its hint, opens the window.
void TestStatisticsForm::mainWindowF6() {
    TMainForm main;
    QCOMPARE(main.statisticsAction->text(), QStringLiteral("統計 F6"));
    QCOMPARE(main.statisticsButton->text(), QStringLiteral("統計 F6"));
    QCOMPARE(main.statisticsButton->toolTip(), QStringLiteral("報價統計"));
    QCOMPARE(main.statisticsAction->shortcut(), QKeySequence(Qt::Key_F6));
    ModalScript script;
    script.expect<TStatisticsForm>([](TStatisticsForm& f) {
        // Opened from the main window, the form shows the default twelve months, so it counts the
        // same 6 quotations as lastTwelveMonths.
        QCOMPARE(f.statistics().figures.count, 6);
        pressKey(f, Qt::Key_F12);
    });
    main.statisticsActionExecute();
    QVERIFY(script.verifyDone());
}

// Builds a QApplication and runs every private slot, with init before and cleanup after each test.
QTEST_MAIN(TestStatisticsForm)
#include "tst_statisticsform.moc"
