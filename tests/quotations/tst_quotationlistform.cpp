// The quotation list on a real data file: numbering, the date range and the
// one search text, amounts, adding and changing with the number check and
// the roll back, deleting every line record, selection mode, the editor's
// take-over through it, and the main window's F4.
#include "quotations/quotationlistform.h"

#include "app/mainform.h"
#include "core/formatting.h"
#include "core/stores/quotationstore.h"
#include "gui/appstyle.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "quotationfixture.h"
#include "quotations/itemtreemodel.h"
#include "quotations/qiform.h"
#include "quotations/quotationform.h"
#include "support/gridcells.h"
#include "support/modalscript.h"
#include "support/quotationbuilder.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

// Runs the quotation list form and its editor against a data file opened at the fixed moment
// `now`, so that date defaults and proposed numbers can be predicted. `init` stores four
// quotations through `storeQuotation`, which uses the editor to turn lines into records, and
// commits them before each test. Each test then builds a `TQuotationListForm` or a
// `TQuotationForm` and drives its modal dialogs with a `ModalScript`. The script's expectations
// are queued in the order the dialogs must appear. The small helpers read the grid by column:
// column 2 holds the numbers and column 6 the amounts.
const QDateTime now(QDate(2024, 3, 15), QTime(10, 30));

// Every line uses the same unit, so the tests vary only the description, quantity and price.
QuotationItem line(const QString& description, double quantity, double price) {
    return quotationLine(description, quantity, price, QStringLiteral("個"));
}

// A quotation stored as the list stores one: its lines through the editor.
dbReference<Quotation> storeQuotation(const QString& id, const QDateTime& date, dbReference<Customer> customer,
                                      const QString& title, double discount,
                                      const std::function<void(ItemTreeModel&)>& lines) {
    Quotation record;
    {
        // The editor lives only in this block, so it is destroyed before the record is inserted.
        TQuotationForm editor;
        if (lines)
            lines(*editor.items);
        // The editor writes the lines into the record first, so the header fields set after this
        // call override whatever the editor put there.
        editor.storeQuotation(record);
    }
    record.id = id;
    record.transDate = dbDateTime::fromDateTime(date);
    record.customer = customer;
    record.title = title;
    record.discount = discount;
    // Inserts without committing; `init` and the tests commit when they need the rows to be
    // visible.
    return insert(record);
}

// The numbers listed, top to bottom.
QString listed(const TQuotationListForm& form) {
    // Column 2 is the third heading, 編號, so this reads the quotation numbers as one comma-joined
    // text.
    return columnTexts(*form.grid, 2);
}

QStringList gridRow(const TQuotationListForm& form, int row) {
    // Seven columns, matching the seven headings checked in `creation`; row 0 is the heading row.
    return rowTexts(*form.grid, row, 7);
}

int rowOf(const TQuotationListForm& form, const QString& id) {
    // Returns a grid row where the heading is row 0, so a model index needs this value minus one.
    return rowWithText(*form.grid, 2, id);
}

// The helper answers F4 for yes and Escape for no, so each call both checks the text and decides
// the question.
void expectMessage(ModalScript& script, const QString& message, bool yes = true) {
    script.expect<TYesNoForm>([message, yes](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
    });
}

QString shortDate(const QDate& d) {
    return shortDateText(d);
}

} // namespace

class TestQuotationListForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Closing the fixture after each test lets `init` reopen a fresh data file, so changes made by
    // one test never reach the next.
    void cleanup() { fixture.close(); }

    void numbering_data();
    void numbering();
    void creation();
    void dateRange();
    void datesUnderAnotherLanguage();
    void searchText_data();
    void searchText();
    void addQuotations();
    void duplicateNumberOnAdd();
    void changeQuotation();
    void deleteQuotation();
    void noSelection();
    void selectionMode();
    void editorTakesOver();
    void mainWindowF4();

private:
    QuotationFixture fixture;
    // The references let later checks compare selections and records with the stored quotations
    // directly.
    dbReference<Quotation> kitchen, bathroom, office, old;
};

// Four quotations: three in the default 30 days, one older.
void TestQuotationListForm::init() {
    // Opening at `now` fixes today as 2024-03-15, so the default range runs from 2024-02-14.
    QVERIFY(fixture.open(now));
    // Q100's amount works out to 125: the heading's child gives 2 × 12.5 = 25, and the door line
    // gives 1 × 100 = 100.
    kitchen = storeQuotation("Q100", QDateTime(QDate(2024, 3, 14), QTime(9, 0)), fixture.chan, "廚房工程", 0,
                             [](ItemTreeModel& m) {
                                 const QModelIndex h = m.appendLine(line("廚房", 1, 0));
                                 m.appendLine(line("油漆", 2, 12.5), h);
                                 m.insertMarker(EntryKind::NewPage, {});
                                 m.appendLine(line("門", 1, 100));
                             });
    // Q101 has no customer; its lines total 10 × 8 = 80, but its discount of 500 is above 0, so
    // the list shows 500.00.
    bathroom = storeQuotation("Q101", QDateTime(QDate(2024, 3, 10), QTime(15, 0)), {}, "浴室", 500,
                              [](ItemTreeModel& m) { m.appendLine(line("瓷磚", 10, 8)); });
    // A7 has only a blank-line marker, so it lists an amount of 0.
    office = storeQuotation("A7", QDateTime(QDate(2024, 2, 20), QTime(8, 0)), fixture.lee, "Office Q", 0,
                            [](ItemTreeModel& m) { m.insertMarker(EntryKind::BlankLine, {}); });
    // Q050 on 2024-02-01 falls before 2024-02-14, so it is outside the default 30 days.
    old = storeQuotation("Q050", QDateTime(QDate(2024, 2, 1), QTime(12, 0)), fixture.chan, "舊工程", 0, nullptr);
    // The commit makes the four quotations the baseline that rollbacks in later tests return to.
    mainDatabase.commit();
}

// Under an English system the list shows Chinese short dates, each whole in
// its column, and so do the date fields.
void TestQuotationListForm::datesUnderAnotherLanguage() {
    // The current default locale is kept here so it can be restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QFont savedFont = QApplication::font();
    QApplication::setFont(chineseFont(11)); // the program's font
    // DEC on 2023-12-28 is outside the default range, so the from date is moved back to include
    // it.
    storeQuotation("DEC", QDateTime(QDate(2023, 12, 28), QTime(9, 0)), {}, "", 1, nullptr);
    mainDatabase.commit();
    {
        TQuotationListForm form;
        form.fromDate->setDate(QDate(2023, 12, 1));
        form.searchQuotations();
        showAsModal(form);
        QCOMPARE(form.fromDate->text(), QStringLiteral("2023/12/1"));
        QCOMPARE(form.toDate->text(), QStringLiteral("2024/3/15"));
        QStringList dates;
        // `cells` counts the heading as row 0, while the model's rows start at the first data row,
        // hence `row - 1`.
        for (int row = 1; row < form.grid->rowCount(); ++row) {
            dates << form.grid->cells(1, row);
            const QModelIndex cell = form.grid->model()->index(row - 1, 1);
            QVERIFY2(form.grid->sizeHintForIndex(cell).width() <= form.grid->columnWidth(1),
                     qPrintable(form.grid->cells(1, row)));
        }
        // Newest first, and Q050 and DEC now appear because the range starts on 2023-12-01.
        QCOMPARE(dates, (QStringList{"2024/3/14", "2024/3/10", "2024/2/20", "2024/2/1", "2023/12/28"}));
        form.reject();
    }
    // The font and locale are restored here, in reverse order of being set.
    QApplication::setFont(savedFont);
    QLocale::setDefault(saved);
}

void TestQuotationListForm::numbering_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("proposed"); // "-": none

    // With nothing stored, the proposal is the year and month of `now` followed by 0001.
    QTest::newRow("first ever") << QStringList{} << "2024030001";
    QTest::newRow("the next") << QStringList{"2024030001"} << "2024030002";
    // Compared as text, "99" would rank above "100"; compared as numbers, 100 is highest, giving
    // 101.
    QTest::newRow("compared as numbers") << QStringList{"99", "100"} << "101";
    QTest::newRow("no whole number") << QStringList{"Q1"} << "-";
    QTest::newRow("whole numbers beside others") << QStringList{"Q1", "ABC", "7", "12a"} << "8";
    // "0099" counts as 99, so the highest is 99 and the proposal is 100, without the leading
    // zeros.
    QTest::newRow("leading zeros") << QStringList{"0099", "98"} << "100";
    QTest::newRow("beyond 32 bits") << QStringList{"2147483647"} << "2147483648";
    // Adding 1 to 99999999999999999999 carries past the 64-bit range, so the number is handled as
    // digits of any length.
    QTest::newRow("beyond 64 bits") << QStringList{"99999999999999999999", "5"} << "100000000000000000000";
}

void TestQuotationListForm::numbering() {
    QFETCH(QStringList, stored);
    QFETCH(QString, proposed);
    // The rows inserted below carry only an id, since only the ids matter to the proposal.
    mainDatabase.execute(QStringLiteral("delete from Quotation"));
    for (const QString& id : stored) {
        Quotation q;
        q.id = id;
        insert(q);
    }
    // An empty optional means no proposal; `value_or` turns it into "-" so it can be compared with
    // the table.
    const std::optional<QString> number = QuotationStore().nextNumber(now.date());
    QCOMPARE(number.value_or(QStringLiteral("-")), proposed);
}

void TestQuotationListForm::creation() {
    TQuotationListForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("報價單列表"));
    // The default range is 30 days back from `now`: 2024-03-15 minus 30 days is 2024-02-14 in a
    // leap year.
    QCOMPARE(form.fromDate->date(), QDate(2024, 2, 14));
    QCOMPARE(form.toDate->date(), QDate(2024, 3, 15));
    QCOMPARE(gridRow(form, 0), (QStringList{"ID", "日期", "編號", "客戶名稱", "工程主題", "狀態", "總金額"}));
    // Newest date first: 3/14, 3/10, 2/20; Q050 is left out by the range.
    QCOMPARE(listed(form), QStringLiteral("Q100,Q101,A7"));
    QVERIFY(form.grid->headingFixed());
    // The first listed row is selected on opening.
    QCOMPARE(form.selectedQuotation(), kitchen);
    // The sum of the top-level amounts; the net amount when above 0; no
    // customer shown as such; a removed customer by its name.
    QCOMPARE(gridRow(form, 1), (QStringList{QString::number(kitchen.getOid()), shortDate(QDate(2024, 3, 14)), "Q100",
                                            "陳記工程", "廚房工程", "未發出", "125.00"}));
    // `mid(3)` skips the hidden ID, the date and the number, leaving customer, title, status and
    // amount.
    QCOMPARE(gridRow(form, 2).mid(3), (QStringList{"非客戶", "浴室", "未發出", "500.00"}));
    // 李氏五金 is shown by name although the customer is removed, and a zero amount prints as "0"
    // without decimals.
    QCOMPARE(gridRow(form, 3).mid(3), (QStringList{"李氏五金", "Office Q", "未發出", "0"}));
    QVERIFY(!mainDatabase.inTransaction()); // the search commits

    QVERIFY(form.grid->isColumnHidden(0));
    // `widths[0]` is the minimum for the date column; the rest are exact widths for columns 2 to
    // 6, hence `widths[c - 1]`.
    const QList<int> widths{80, 100, 200, 230, 60, 80};
    QVERIFY(form.grid->columnWidth(1) >= widths[0]); // the date column fits its dates
    for (int c = 2; c < 7; ++c)
        QCOMPARE(form.grid->columnWidth(c), widths[c - 1]);
    const QList<std::tuple<QAction*, QPushButton*, QString, int, QString>> actions{
        {form.insertAction, form.insertButton, "加入 F2", Qt::Key_F2, "加入資料"},
        {form.updateAction, form.updateButton, "更改 F3", Qt::Key_F3, "更改資料"},
        {form.deleteAction, form.deleteButton, "刪除 F4", Qt::Key_F4, "刪除資料"},
        {form.exportAction, form.exportButton, "輸出 F5", Qt::Key_F5, "輸出資料"},
        {form.printAction, form.printButton, "列印 F11", Qt::Key_F11, "列印資料"},
        {form.helpAction, form.helpButton, "說明 F1", Qt::Key_F1, ""},
        {form.closeAction, form.closeButton, "關閉 F12", Qt::Key_F12, ""}};
    // Each action and its button share one caption, and the action carries the function-key
    // shortcut.
    for (const auto& [action, button, caption, key, hint] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
        QCOMPARE(button->toolTip(), hint);
    }
    QCOMPARE(form.printAction->statusTip(), QStringLiteral("列印輸出"));
    QStringList labels;
    for (const QLabel* l : form.Panel2->findChildren<QLabel*>())
        labels << l->text();
    QCOMPARE(labels, (QStringList{"日期由:", "至", "編號:", "客戶:", "工程:", "狀態:"}));
    QCOMPARE(form.searchButton->text(), QStringLiteral("尋找"));

    // A large amount widens its column to show in full; the column never
    // narrows again by itself.
    storeQuotation("BIG", QDateTime(QDate(2024, 3, 1), QTime(9, 0)), {}, "", 987654321098.75, nullptr);
    form.searchQuotations();
    const QModelIndex big = form.grid->gridModel()->index(rowOf(form, "BIG") - 1, 6);
    QCOMPARE(big.data().toString(), QStringLiteral("987654321098.75"));
    const int fitted = form.grid->columnWidth(6);
    // The 80 default is exceeded because the amount's text needs more room.
    QVERIFY(fitted > 80);
    QVERIFY(fitted >= form.grid->sizeHintForIndex(big).width());
    QCOMPARE(form.grid->columnWidth(4), 230);
    mainDatabase.execute(QStringLiteral("delete from Quotation where id='BIG'"));
    form.searchQuotations();
    // After BIG is deleted and the list searched again, the column keeps its widened width.
    QCOMPARE(form.grid->columnWidth(6), fitted);

    // An empty table lists the heading alone, not fixed.
    mainDatabase.execute(QStringLiteral("delete from Quotation"));
    form.searchQuotations();
    // One row means only the heading row remains.
    QCOMPARE(form.grid->rowCount(), 1);
    QVERIFY(!form.grid->headingFixed());
}

void TestQuotationListForm::dateRange() {
    // LATE at 23:59:59 on the to date is still listed, so the to date counts through the end of
    // its day.
    const dbReference<Quotation> late =
        storeQuotation("LATE", QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)), {}, "", 0, nullptr);
    // NEXT at midnight on the following day is excluded.
    storeQuotation("NEXT", QDateTime(QDate(2024, 3, 6), QTime(0, 0)), {}, "", 0, nullptr);
    storeQuotation("EARLY", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), {}, "", 0, nullptr);
    storeQuotation("BEFORE", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), {}, "", 0, nullptr);
    TQuotationListForm form;
    form.fromDate->setDate(QDate(2024, 3, 1));
    form.toDate->setDate(QDate(2024, 3, 5));
    form.searchButton->click();
    // EARLY at midnight on the from date is included and BEFORE one second earlier is not; the
    // list stays newest first.
    QCOMPARE(listed(form), QStringLiteral("LATE,EARLY"));
    QCOMPARE(form.selectedQuotation(), late);
}

// Each case fills the three texts and presses Enter in one: only the first
// text that is not blank narrows the list.
void TestQuotationListForm::searchText_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("listed");

    // "Q10" matches both Q100 and Q101; the customer text is ignored because the number text came
    // first.
    QTest::newRow("number and customer: the number only") << "Q10"
                                                          << "李氏"
                                                          << ""
                                                          << "Q100,Q101";
    // Q101 has no customer, and a customer search does not match it.
    QTest::newRow("customer never lists none") << ""
                                               << "記"
                                               << ""
                                               << "Q100";
    // A blank number is passed over, so the customer text decides, and 廚房 in the title is then
    // ignored.
    QTest::newRow("customer, removed too") << " "
                                           << "五金"
                                           << "廚房"
                                           << "A7";
    QTest::newRow("title, Latin case ignored") << ""
                                               << ""
                                               << "OFFICE"
                                               << "A7";
    // A quote and a percent sign match only as literal characters, and no number contains them, so
    // nothing is listed.
    QTest::newRow("quote and percent literally") << "'%"
                                                 << ""
                                                 << ""
                                                 << "";
    // Tabs and spaces count as blank, so no text narrows the list and the default range gives all
    // three.
    QTest::newRow("blanks only: all") << " \t"
                                      << ""
                                      << " "
                                      << "Q100,Q101,A7";
}

void TestQuotationListForm::searchText() {
    QFETCH(QString, id);
    QFETCH(QString, customer);
    QFETCH(QString, title);
    QFETCH(QString, listed);
    TQuotationListForm form;
    showAsModal(form);
    form.id->setText(id);
    form.customer->setText(customer);
    form.title->setText(title);
    form.title->setFocus();
    // Enter in the title field runs the search rather than accepting the dialog, as the visibility
    // check below confirms.
    pressKey(*form.title, Qt::Key_Return);
    QCOMPARE(::listed(form), listed);
    QVERIFY(form.isVisible());
    form.reject();
}

// The first quotation ever, then the next, each stored with its lines and
// listed; the number field forces upper case.
void TestQuotationListForm::addQuotations() {
    mainDatabase.execute(QStringLiteral("delete from Quotation"));
    mainDatabase.execute(QStringLiteral("delete from QuotationItem"));
    mainDatabase.commit();
    TQuotationListForm form;
    showAsModal(form);
    // All quotations were deleted, so the first proposal starts the month at 0001 and the second
    // follows it.
    for (const QString& number : {QStringLiteral("2024030001"), QStringLiteral("2024030002")}) {
        ModalScript script;
        script.expect<TQuotationForm>([&](TQuotationForm& editor) {
            QCOMPARE(editor.id->text(), number);
            // The proposal's lookup leaves no open transaction while the editor is shown.
            QVERIFY(!mainDatabase.inTransaction()); // the proposal is committed
            editor.items->appendLine(line("門", 2, 50));
            editor.title->setText(QStringLiteral("工程 ") + number);
            pressKey(editor, Qt::Key_F9);
        });
        pressKey(form, Qt::Key_F2);
        QVERIFY(script.verifyDone());
        // After saving, the list selects the new quotation's row.
        QCOMPARE(form.grid->cells(2, form.grid->selectedRow()), number);
        // One line of 2 × 50 gives 100.00.
        QCOMPARE(form.grid->cells(6, form.grid->selectedRow()), QStringLiteral("100.00"));
    }
    // The rollback would undo anything uncommitted, so the counts that follow prove both saves
    // were committed.
    mainDatabase.rollback(); // nothing is left pending: both are committed
    QCOMPARE(countRecords<Quotation>(), 2);
    QCOMPARE(countRecords<QuotationItem>(), 2);

    // Cancel stores nothing.
    {
        ModalScript script;
        script.expect<TQuotationForm>([](TQuotationForm& editor) {
            editor.items->appendLine(line("窗", 1, 1));
            pressKey(editor, Qt::Key_F12);
        });
        // Answering yes to the question closes the editor without storing.
        expectMessage(script, QStringLiteral("放棄更改?"));
        pressKey(form, Qt::Key_F2);
    }
    // The counts stay at two, so the cancelled line was never written.
    QCOMPARE(countRecords<Quotation>(), 2);
    QCOMPARE(countRecords<QuotationItem>(), 2);
}

void TestQuotationListForm::duplicateNumberOnAdd() {
    TQuotationListForm form;
    showAsModal(form);
    ModalScript script;
    script.expect<TQuotationForm>([](TQuotationForm& editor) {
        // No stored number is a whole number, so `nextNumber` proposes none and the field starts
        // empty.
        QCOMPARE(editor.id->text(), QString()); // no stored number is a whole number
        editor.id->setText(QStringLiteral("Q100"));
        editor.items->appendLine(line("新", 1, 10));
        editor.remark->setPlainText(QStringLiteral("備註"));
        pressKey(editor, Qt::Key_F9);
    });
    // After the refusal the same editor is expected again, queued as the next script step.
    expectMessage(script, QStringLiteral("報價編號已存在"));
    script.expect<TQuotationForm>([](TQuotationForm& editor) {
        // Shown again with everything entered.
        QCOMPARE(editor.id->text(), QStringLiteral("Q100"));
        QCOMPARE(editor.remark->toPlainText(), QStringLiteral("備註"));
        QCOMPARE(editor.items->rowCount(), 1);
        editor.id->setText(QStringLiteral("Q102"));
        pressKey(editor, Qt::Key_F9);
    });
    pressKey(form, Qt::Key_F2);
    QVERIFY(script.verifyDone());
    // Q102 is listed first, so it is dated later than Q100's 3/14.
    QCOMPARE(listed(form), QStringLiteral("Q102,Q100,Q101,A7"));
    // Four from `init` plus one: the refused attempt stored nothing.
    QCOMPARE(countRecords<Quotation>(), 5);
}

void TestQuotationListForm::changeQuotation() {
    TQuotationListForm form;
    showAsModal(form);
    form.grid->selectRow(rowOf(form, "Q100"));
    // The number kept: no number check; the lines are written anew.
    {
        ModalScript script;
        script.expect<TQuotationForm>([](TQuotationForm& editor) {
            QCOMPARE(editor.id->text(), QStringLiteral("Q100"));
            // The take-over button is hidden when the editor changes an existing quotation.
            QVERIFY(editor.loadPackage->isHidden());
            editor.discount->setText(QStringLiteral("90"));
            pressKey(editor, Qt::Key_F9);
        });
        // Enter on the grid opens the selected quotation for change, like F3.
        pressKey(*form.grid, Qt::Key_Return);
    }
    // The discount of 90 is above 0, so it replaces the 125 line total as the listed amount.
    QCOMPARE(form.grid->cells(6, rowOf(form, "Q100")), QStringLiteral("90.00"));
    // Neither marker adds a line record, so Q100 contributes three and the rewrite replaces them
    // rather than adding.
    QCOMPARE(countRecords<QuotationItem>(), 4); // 3 of Q100 written anew, 1 of Q101

    // Another quotation's number: refused, shown again; Cancel then rolls back.
    {
        ModalScript script;
        script.expect<TQuotationForm>([](TQuotationForm& editor) {
            // Q101 belongs to another quotation, so saving this number is refused.
            editor.id->setText(QStringLiteral("Q101"));
            editor.items->clear();
            editor.items->appendLine(line("改", 1, 1));
            pressKey(editor, Qt::Key_F9);
        });
        expectMessage(script, QStringLiteral("報價編號已存在"));
        script.expect<TQuotationForm>([](TQuotationForm& editor) {
            QCOMPARE(editor.id->text(), QStringLiteral("Q101"));
            pressKey(editor, Qt::Key_F12);
        });
        // Shown again after the refusal, it still holds the changed lines.
        expectMessage(script, QStringLiteral("放棄更改?"));
        pressKey(form, Qt::Key_F3);
    }
    // Reading the record back shows the rollback kept the earlier saved change: the number Q100
    // and the 90.
    zelvoCursor<Quotation> record;
    QVERIFY(record.at(kitchen));
    QCOMPARE(record->id, QStringLiteral("Q100"));
    QCOMPARE(record->discount, 90.0);
    QCOMPARE(QuotationStore().listAmount(record.record), 90.0);
    // The list is unchanged after the cancelled change.
    QCOMPARE(listed(form), QStringLiteral("Q100,Q101,A7"));
    form.reject();
}

void TestQuotationListForm::deleteQuotation() {
    TQuotationListForm form;
    showAsModal(form);
    QCOMPARE(countRecords<QuotationItem>(), 4);
    form.grid->selectRow(rowOf(form, "Q100"));
    {
        ModalScript script;
        // The question names the selected number; answering no must leave the record in place.
        expectMessage(script, QStringLiteral("刪除報價編號 'Q100' 嗎?"), false);
        pressKey(form, Qt::Key_F4);
    }
    // The count is still four after the refusal.
    QCOMPARE(countRecords<Quotation>(), 4);
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("刪除報價編號 'Q100' 嗎?"));
        pressKey(form, Qt::Key_F4);
    }
    // The rollback would undo anything uncommitted, so the counts that follow prove the delete was
    // committed.
    mainDatabase.rollback(); // the delete is committed already
    QCOMPARE(countRecords<Quotation>(), 3);
    // Only Q101's single line remains.
    QCOMPARE(countRecords<QuotationItem>(), 1); // the heading, its line and the main line are gone
    QCOMPARE(listed(form), QStringLiteral("Q101,A7"));
    // After the delete, the selection moves to the row that took Q100's place.
    QCOMPARE(form.selectedQuotation(), bathroom);
    form.reject();
}

void TestQuotationListForm::noSelection() {
    TQuotationListForm form;
    showAsModal(form);
    form.grid->clearSelection();
    form.grid->setCurrentIndex({});
    ModalScript script;
    // The same message is queued twice, once for F3 and once for F4, in that order.
    expectMessage(script, QStringLiteral("沒有選擇資料."));
    expectMessage(script, QStringLiteral("沒有選擇資料."));
    pressKey(form, Qt::Key_F3);
    pressKey(form, Qt::Key_F4);
    QVERIFY(script.verifyDone());
    form.reject();
}

void TestQuotationListForm::selectionMode() {
    TQuotationListForm form;
    // The form runs here with its action panel hidden.
    form.actionPanel->hide();
    {
        ModalScript script;
        script.expect<TQuotationListForm>([this](TQuotationListForm& list) {
            // No editor, question or message may open: the script fails on any.
            for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F11})
                pressKey(list, key);
            QVERIFY(list.isVisible());
            list.grid->selectRow(rowOf(list, "Q101"));
            pressKey(*list.grid, Qt::Key_Return);
            // Choosing a row with Enter accepts and closes the dialog, leaving the choice in
            // `selectedQuotation`.
            QVERIFY(!list.isVisible());
            QCOMPARE(list.selectedQuotation(), bathroom);
        });
        // The script runs inside the modal loop, and the accepted result is returned once the row
        // is chosen.
        QCOMPARE(execModal(form), int(QDialog::Accepted));
    }
    {
        ModalScript script;
        // F12 closes the list without a choice, giving Rejected.
        script.expectKey<TQuotationListForm>(Qt::Key_F12);
        QCOMPARE(execModal(form), int(QDialog::Rejected));
    }
    // Four quotations remain, so none of the pressed keys stored or deleted anything.
    QCOMPARE(countRecords<Quotation>(), 4);
}

void TestQuotationListForm::editorTakesOver() {
    TQuotationForm editor;
    showAsModal(editor);
    editor.id->setText(QStringLiteral("N1"));
    editor.items->appendLine(line("現有", 1, 7));
    // No to the question keeps the lines.
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("取得以往報價會刪除現在記錄, 繼續嗎?"), false);
        // Answering no leaves the editor's current lines alone.
        editor.loadPackage->click();
    }
    // The single existing line of 1 × 7 still totals 7.00.
    QCOMPARE(editor.totalAmount->text(), QStringLiteral("7.00"));
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("取得以往報價會刪除現在記錄, 繼續嗎?"));
        script.expect<TQuotationListForm>([](TQuotationListForm& list) {
            // The editor opens the list in selection mode, so choosing a row returns it instead of
            // editing it.
            QVERIFY(list.selectionMode());
            list.grid->selectRow(rowOf(list, "Q100"));
            pressKey(*list.grid, Qt::Key_Return);
        });
        editor.loadPackage->click();
    }
    // Three top-level rows are taken over: the heading, the page marker and the door line.
    QCOMPARE(editor.items->rowCount(), 3);
    QCOMPARE(editor.totalAmount->text(), QStringLiteral("125.00"));
    QCOMPARE(editor.title->text(), QStringLiteral("廚房工程"));
    // The number typed earlier is kept; only the lines and the title come from Q100.
    QCOMPARE(editor.id->text(), QStringLiteral("N1"));
    editor.reject();
}

void TestQuotationListForm::mainWindowF4() {
    TMainForm main;
    QCOMPARE(main.quotationAction->shortcut(), QKeySequence(Qt::Key_F4));
    {
        ModalScript script;
        script.expect<TQuotationListForm>([&main](TQuotationListForm& list) {
            // The list is opened as a child of the main window and in the normal mode.
            QCOMPARE(list.parentWidget(), &main);
            QVERIFY(!list.selectionMode());
            QCOMPARE(listed(list), QStringLiteral("Q100,Q101,A7"));
            pressKey(list, Qt::Key_F12);
        });
        main.quotationAction->trigger();
    }
    // No list is left under the main window once it has been closed.
    QVERIFY(main.findChildren<TQuotationListForm*>().isEmpty());
    // Without products there is nothing to quote.
    mainDatabase.execute(QStringLiteral("delete from Product"));
    ModalScript script;
    // With no products stored, the action shows this message instead of opening the list.
    expectMessage(script, QStringLiteral("請先按 [項目設定] 鈕制輸入項目."));
    main.quotationAction->trigger();
}

QTEST_MAIN(TestQuotationListForm)
#include "tst_quotationlistform.moc"
