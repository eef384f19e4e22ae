#include "quotations/quotationlistform.h"

#include "core/dialogs.h"
#include "core/formactions.h"
#include "core/seams.h"
#include "core/stringgrid.h"
#include "quotations/quotationform.h"
#include "quotations/quotationquery.h"
#include "quotations/uppercasevalidator.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int idColumn = 0;
constexpr int amountColumn = 5;
constexpr int searchDays = 30;

const QString noSelection = QStringLiteral("沒有選擇資料.");
const QString numberTaken = QStringLiteral("報價編號已存在");

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QDateEdit* dateField(const QDate& date, QWidget* parent) {
    auto* edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return edit;
}

QLineEdit* searchField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new UpperCaseValidator(edit));
    return edit;
}

} // namespace

TQuotationListForm::TQuotationListForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("報價單列表"));

    insertAction = addFormAction(this, QStringLiteral("加入 F2"), Qt::Key_F2, QStringLiteral("加入資料"));
    updateAction = addFormAction(this, QStringLiteral("更改 F3"), Qt::Key_F3, QStringLiteral("更改資料"));
    deleteAction = addFormAction(this, QStringLiteral("刪除 F4"), Qt::Key_F4, QStringLiteral("刪除資料"));
    exportAction = addFormAction(this, QStringLiteral("輸出 F5"), Qt::Key_F5, QStringLiteral("輸出資料"));
    printAction = addFormAction(this, QStringLiteral("列印 F11"), Qt::Key_F11, QStringLiteral("列印輸出"));
    closeAction = addFormAction(this, QStringLiteral("關閉 F12"), Qt::Key_F12);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    connect(insertAction, &QAction::triggered, this, &TQuotationListForm::insertActionExecute);
    connect(updateAction, &QAction::triggered, this, &TQuotationListForm::updateActionExecute);
    connect(deleteAction, &QAction::triggered, this, &TQuotationListForm::deleteActionExecute);
    connect(exportAction, &QAction::triggered, this, &TQuotationListForm::exportActionExecute);
    connect(printAction, &QAction::triggered, this, &TQuotationListForm::printActionExecute);
    connect(closeAction, &QAction::triggered, this, &TQuotationListForm::closeActionExecute);
    connect(helpAction, &QAction::triggered, this, &TQuotationListForm::helpActionExecute);

    // The action bar; the opener hides it to use the window for a choice.
    actionPanel = new QWidget(this);
    auto* actionBar = new QHBoxLayout(actionPanel);
    actionBar->setContentsMargins(0, 0, 0, 0);
    insertButton = actionButton(insertAction, actionPanel);
    updateButton = actionButton(updateAction, actionPanel);
    deleteButton = actionButton(deleteAction, actionPanel);
    exportButton = actionButton(exportAction, actionPanel);
    printButton = actionButton(printAction, actionPanel);
    printButton->setToolTip(QStringLiteral("列印資料"));
    helpButton = actionButton(helpAction, actionPanel);
    closeButton = actionButton(closeAction, actionPanel);
    for (QPushButton* b :
         {insertButton, updateButton, deleteButton, exportButton, printButton, helpButton, closeButton}) {
        b->setMinimumHeight(36);
        actionBar->addWidget(b);
    }
    actionBar->addStretch(1);

    // The search bar.
    Panel2 = new QWidget(this);
    auto* searchBar = new QHBoxLayout(Panel2);
    searchBar->setContentsMargins(0, 0, 0, 0);
    const QDate today = currentClock().now().date();
    fromDate = dateField(today.addDays(-searchDays), Panel2);
    toDate = dateField(today, Panel2);
    id = searchField(Panel2);
    customer = searchField(Panel2);
    title = searchField(Panel2);
    searchButton = new QPushButton(QStringLiteral("尋找"), Panel2);
    searchButton->setAutoDefault(false);
    const std::pair<const char*, QWidget*> fields[] = {
        {"日期由:", fromDate}, {"至", toDate}, {"編號:", id}, {"客戶:", customer}, {"工程:", title}};
    for (const auto& [text, field] : fields) {
        auto* label = new QLabel(QString::fromUtf8(text), Panel2);
        label->setBuddy(field);
        searchBar->addWidget(label);
        searchBar->addWidget(field, qobject_cast<QLineEdit*>(field) ? 1 : 0);
    }
    searchBar->addWidget(searchButton);

    grid = new StringGrid(this);
    grid->setHeading({QStringLiteral("ID"), QStringLiteral("日期"), QStringLiteral("編號"), QStringLiteral("客戶名稱"),
                      QStringLiteral("工程主題"), QStringLiteral("總金額")});
    grid->setRightAligned(amountColumn);
    grid->setColumnWidths({1, 80, 100, 200, 230, 80});
    grid->verticalHeader()->setDefaultSectionSize(20);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(actionPanel);
    layout->addWidget(Panel2);
    layout->addWidget(grid, 1);
    resize(780, 560);

    const QList<QWidget*> tabOrder{fromDate, toDate, id, customer, title, searchButton, grid};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(searchButton, &QPushButton::clicked, this, &TQuotationListForm::searchQuotations);
    connect(grid, &StringGrid::cellDoubleClicked, this, &TQuotationListForm::gridDoubleClick);
    for (QWidget* w : std::initializer_list<QWidget*>{id, customer, title, grid})
        w->installEventFilter(this);
    grid->setFocus();

    searchQuotations();
}

bool TQuotationListForm::selectionMode() const {
    return actionPanel->isHidden();
}

dbReference<Quotation> TQuotationListForm::selectedQuotation() const {
    const int row = grid->selectedRow();
    if (row <= 0)
        return {};
    return dbReference<Quotation>(grid->cells(idColumn, row).toLongLong());
}

void TQuotationListForm::searchQuotations() {
    QuotationFilter filter;
    filter.from = dbDateTime::fromDateTime(fromDate->date().startOfDay());
    filter.to = dbDateTime::fromDateTime(QDateTime(toDate->date(), QTime(23, 59, 59)));
    // Only the first text given narrows the list; blanks around it do not
    // count, but the text is searched as typed.
    const std::pair<QLineEdit*, QuotationFilter::Field> texts[] = {{id, QuotationFilter::Field::Id},
                                                                   {customer, QuotationFilter::Field::CustomerName},
                                                                   {title, QuotationFilter::Field::Title}};
    for (const auto& [edit, field] : texts) {
        if (!trimmedOfBlanks(edit->text()).isEmpty()) {
            filter.field = field;
            filter.text = edit->text();
            break;
        }
    }
    std::vector<QStringList> rows = quotationListRows(filter);
    const bool found = !rows.empty();
    grid->setHeadingFixed(false);
    grid->gridModel()->setRows(std::move(rows));
    if (found) {
        grid->setHeadingFixed(true);
        grid->selectRow(1);
    }
    mainDatabase.commit();
}

void TQuotationListForm::selectQuotationRow(dbReference<Quotation> quotation) {
    const QString oid = QString::number(quotation.getOid());
    for (int row = 1; row < grid->rowCount(); ++row) {
        if (grid->cells(idColumn, row) == oid) {
            grid->selectRow(row);
            return;
        }
    }
}

// The editor composes the quotation; this window checks the number, writes
// it and commits, and rolls back at the end, which discards whatever a
// cancelled editor left pending. A number already taken goes back to the
// editor with everything still entered.
void TQuotationListForm::insertActionExecute() {
    if (selectionMode())
        return;
    TQuotationForm editor(this);
    if (const auto number = proposedQuotationNumber(currentClock().now().date()))
        editor.id->setText(*number);
    mainDatabase.commit();
    while (execModal(editor) == QDialog::Accepted) {
        if (quotationNumberTaken(editor.id->text())) {
            showInfo(numberTaken, this);
            continue;
        }
        Quotation record;
        editor.storeQuotation(record);
        const dbReference<Quotation> added = insert(record);
        searchQuotations();
        selectQuotationRow(added);
        break;
    }
    mainDatabase.rollback();
}

void TQuotationListForm::updateActionExecute() {
    // Not from inside the editor that asked for a choice.
    if (selectionMode())
        return;
    const dbReference<Quotation> selected = selectedQuotation();
    zelvoCursor<Quotation> current;
    if (selected.isNull() || !current.at(selected)) {
        showInfo(noSelection, this);
        return;
    }
    TQuotationForm editor(this);
    editor.loadQuotation(current.record);
    while (execModal(editor) == QDialog::Accepted) {
        zelvoCursor<Quotation> record(dbCursorForUpdate);
        if (!record.at(selected))
            break;
        if (editor.id->text() != record->id && quotationNumberTaken(editor.id->text())) {
            showInfo(numberTaken, this);
            continue;
        }
        editor.storeQuotation(record.record);
        record.update();
        searchQuotations();
        selectQuotationRow(selected);
        mainDatabase.commit();
        break;
    }
    mainDatabase.rollback();
}

void TQuotationListForm::deleteActionExecute() {
    if (selectionMode())
        return;
    const dbReference<Quotation> selected = selectedQuotation();
    zelvoCursor<Quotation> record;
    if (selected.isNull() || !record.at(selected)) {
        showInfo(noSelection, this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除報價編號 '") + record->id + QStringLiteral("' 嗎?"), this))
        return;
    deleteQuotation(selected);
    const int row = grid->selectedRow();
    searchQuotations();
    // The selection stays where the deleted row was.
    grid->selectRow(std::min(row, grid->rowCount() - 1));
}

void TQuotationListForm::exportActionExecute() {
    if (selectionMode())
        return;
    // The list goes to a workbook once the spreadsheet export exists.
}

void TQuotationListForm::printActionExecute() {
    if (selectionMode())
        return;
    // The list is printed through the print preview once it exists.
}

void TQuotationListForm::closeActionExecute() {
    reject();
}

void TQuotationListForm::helpActionExecute() {
    openHelpPage(QStringLiteral("listing.htm"));
}

void TQuotationListForm::gridDoubleClick(int column, int row) {
    if (row <= 0 || column <= 0)
        return;
    gridRowChosen();
}

void TQuotationListForm::gridRowChosen() {
    if (!selectionMode()) {
        updateActionExecute();
        return;
    }
    if (grid->selectedRow() > 0)
        accept();
}

void TQuotationListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    updateAction->setEnabled(!selectionMode());
}

bool TQuotationListForm::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event) && watched == grid) {
        gridRowChosen();
        return true;
    }
    if (isEnter(event) && (watched == id || watched == customer || watched == title)) {
        searchQuotations();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
