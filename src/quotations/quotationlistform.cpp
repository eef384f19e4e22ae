#include "quotations/quotationlistform.h"

#include "core/formatting.h"
#include "core/stores/quotationstore.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"
#include "printing/gridprint.h"
#include "printing/zelexcel.h"
#include "quotations/itemtree.h"
#include "quotations/quotationform.h"
#include "quotations/quotationmail.h"
#include "quotations/uppercasevalidator.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int dateColumn = 1;
constexpr int statusColumn = 5;
constexpr int amountColumn = 6;
constexpr int searchDays = 30;

const QString noSelection = QStringLiteral("沒有選擇資料.");
const QString numberTaken = QStringLiteral("報價編號已存在");

QDateEdit* dateField(const QDate& date, QWidget* parent) {
    auto* edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(shortDateFormat());
    return edit;
}

QLineEdit* searchField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new UpperCaseValidator(edit));
    return edit;
}

} // namespace

TQuotationListForm::TQuotationListForm(QWidget* owner)
    : TListForm(owner, QStringLiteral("報價單列表"), QStringLiteral("listing.htm"), QStringLiteral("列印輸出")) {
    closeButton = actionCloseButton;
    // The button's hint differs from the action's.
    printButton->setToolTip(QStringLiteral("列印資料"));

    // F10 sends the selected quotation as a PDF; its button stands after print.
    mailAction =
        addFormAction(this, QStringLiteral("電郵報價 F10"), Qt::Key_F10, QStringLiteral("以PDF電郵報價單給客戶"));
    connect(mailAction, &QAction::triggered, this, &TQuotationListForm::mailActionExecute);
    mailButton = actionButton(mailAction, actionPanel);
    mailButton->setMinimumHeight(36);
    auto* actionBar = static_cast<QHBoxLayout*>(actionPanel->layout());
    actionBar->insertWidget(actionBar->indexOf(printButton) + 1, mailButton);

    auto* searchBar = new QHBoxLayout(Panel2);
    searchBar->setContentsMargins(0, 0, 0, 0);
    const QDate today = currentClock().now().date();
    fromDate = dateField(today.addDays(-searchDays), Panel2);
    toDate = dateField(today, Panel2);
    id = searchField(Panel2);
    customer = searchField(Panel2);
    title = searchField(Panel2);
    status = new QComboBox(Panel2);
    status->addItem(QStringLiteral("所有"));
    status->addItems(quotationStatusTexts());
    searchButton = new QPushButton(QStringLiteral("尋找"), Panel2);
    const std::pair<const char*, QWidget*> fields[] = {{"日期由:", fromDate}, {"至", toDate},   {"編號:", id},
                                                       {"客戶:", customer},   {"工程:", title}, {"狀態:", status}};
    for (const auto& [text, field] : fields) {
        auto* label = new QLabel(QString::fromUtf8(text), Panel2);
        label->setBuddy(field);
        searchBar->addWidget(label);
        searchBar->addWidget(field, qobject_cast<QLineEdit*>(field) ? 1 : 0);
    }
    searchBar->addWidget(searchButton);

    grid->setHeading({QStringLiteral("ID"), QStringLiteral("日期"), QStringLiteral("編號"), QStringLiteral("客戶名稱"),
                      QStringLiteral("工程主題"), QStringLiteral("狀態"), QStringLiteral("總金額")});
    grid->gridModel()->setColumnKinds(QuotationStore::listColumns());
    grid->setRightAligned(amountColumn);
    grid->setColumnWidths({1, 80, 100, 200, 230, 60, 80});
    // Every date shows whole: a two-digit month and day make the longest.
    grid->fitColumnToText(dateColumn, shortDateText(QDate(today.year(), 12, 28)));
    grid->verticalHeader()->setDefaultSectionSize(20);

    // No button is the dialog's default: Enter belongs to the fields and the grid.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    const QList<QWidget*> tabOrder{fromDate, toDate, id, customer, title, status, searchButton, grid};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(searchButton, &QPushButton::clicked, this, &TQuotationListForm::searchQuotations);
    searchOnEnter({id, customer, title});
    // Choosing a status lists its quotations at once.
    connect(status, &QComboBox::activated, this, &TQuotationListForm::searchQuotations);
    resize(840, 560);
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TQuotationListForm::updateMailAction);
    connect(grid->gridModel(), &QAbstractItemModel::modelReset, this, &TQuotationListForm::updateMailAction);

    searchQuotations();
    grid->setFocus();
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
    if (status->currentIndex() > 0)
        filter.status = static_cast<QuotationStatus>(status->currentIndex() - 1);
    fillGrid([&filter](GridTable& table) { QuotationStore().list(filter, table); });
    mainDatabase.commit();
}

// The editor composes the quotation; this window checks the number, writes
// it and commits, and rolls back at the end, which discards whatever a
// cancelled editor left pending. A number already taken goes back to the
// editor with everything still entered; the proposed number, taken by
// another seat meanwhile, gives way to the next free one.
void TQuotationListForm::insertActionExecute() {
    QuotationStore store;
    TQuotationForm editor(this);
    const QDate today = currentClock().now().date();
    const QString proposal = store.nextNumber(today).value_or(QString());
    editor.setNumber(proposal);
    mainDatabase.commit();
    oid_t stored = 0;
    while (execModal(editor) == QDialog::Accepted) {
        const std::optional<QString> number = store.claimNumber(editor.number(), proposal, today);
        if (!number) {
            mainDatabase.rollback(); // no other seat waits on this one while the editor is open
            showInfo(numberTaken, this);
            continue;
        }
        editor.setNumber(*number);
        Quotation record;
        editor.storeQuotation(record);
        stored = store.save(record).getOid();
        break;
    }
    editorClosed(stored);
}

// Not reached in selection mode: opening an editor from inside the editor
// that asked for a choice would help nobody.
void TQuotationListForm::updateActionExecute() {
    QuotationStore store;
    const dbReference<Quotation> selected = selectedQuotation();
    const std::optional<Quotation> current = store.load(selected);
    if (!current) {
        showInfo(noSelection, this);
        return;
    }
    TQuotationForm editor(this);
    editor.loadQuotation(*current);
    oid_t stored = 0;
    while (execModal(editor) == QDialog::Accepted) {
        // The quotation as it was read: one that another seat changed or
        // removed since is refused as it is saved.
        Quotation record = *current;
        // The quotation may keep its own number.
        if (editor.number() != record.id) {
            store.lockNumbers();
            if (store.numberTaken(editor.number())) {
                mainDatabase.rollback();
                showInfo(numberTaken, this);
                continue;
            }
        }
        editor.storeQuotation(record);
        store.save(record, selected);
        stored = selected.getOid();
        break;
    }
    editorClosed(stored);
}

void TQuotationListForm::deleteActionExecute() {
    QuotationStore store;
    const dbReference<Quotation> selected = selectedQuotation();
    const std::optional<Quotation> record = store.load(selected);
    if (!record) {
        showInfo(noSelection, this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除報價編號 '") + record->id + QStringLiteral("' 嗎?"), this))
        return;
    store.remove(selected, record->rowVersion);
    searchAfterRemoval(grid->selectedRow());
}

void TQuotationListForm::exportActionExecute() {
    exportListToFile(this, *grid, HeadingRow::skipped);
}

void TQuotationListForm::printActionExecute() {
    // Under the caption: the date range and the total of the amounts listed.
    double total = 0;
    for (int row = 1; row < grid->rowCount(); ++row)
        total += parseNumberText(grid->cells(amountColumn, row));
    const QString note = QStringLiteral("由") + fromDate->text() + QStringLiteral("至") + toDate->text() +
                         QStringLiteral("   總金額: ") + formatFixed(total, -1);
    printList(this, *grid, windowTitle(), note, 150, statusColumn);
}

void TQuotationListForm::mailActionExecute() {
    if (selectionMode())
        return;
    QuotationStore store;
    const std::optional<Quotation> record = store.load(selectedQuotation());
    if (!record)
        return;
    const dbReference<Quotation> selected = selectedQuotation();
    ItemTree tree;
    tree.assign(store.lines(*record));
    const bool sent = mailQuotation(this, quotationDocument(*record, tree), tree) == MailResult::Sent;
    // A message that went out marks the quotation sent today; a window
    // merely opened and closed changes nothing.
    if (sent)
        store.markSent(selected, dbDateTime::current());
    // Keeps the settings changed in the e-mail window and the status.
    mainDatabase.commit();
    if (sent) {
        searchQuotations();
        selectRecordRow(selected.getOid());
    }
}

void TQuotationListForm::updateMailAction() {
    mailAction->setEnabled(!selectionMode() && grid->selectedRow() > 0);
}

void TQuotationListForm::showEvent(QShowEvent* event) {
    TListForm::showEvent(event);
    updateMailAction();
}
