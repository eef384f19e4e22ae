/*
 * Builds and runs the modal editor for one quotation: a header of number, customer, date, remark,
 * company line and status; a project title with item buttons and the two amounts; the tree of item
 * lines; and a bottom row of print options and actions. The F1 to F12 actions are created first,
 * and the areas turn them into buttons, so a key and its button run the same handler. The tree's
 * model holds the lines and emits totalChanged, which rewrites the total field. Saving, mailing
 * and printing all pass through checkedDocument, which snapshots the widgets into a
 * QuotationDocument. Column widths and print options are read at construction and written back in
 * done, whatever the result.
 */
#include "quotations/quotationform.h"

#include "catalogue/productlistform.h"
#include "core/formatting.h"
#include "core/linebreaks.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/printsettingsstore.h"
#include "core/stores/quotationstore.h"
#include "customers/customerlistform.h"
#include "gui/appstyle.h"
#include "gui/closequestion.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "quotations/itemnumbers.h"
#include "quotations/itemtreemodel.h"
#include "quotations/itemtreeview.h"
#include "quotations/productchoice.h"
#include "quotations/qiform.h"
#include "quotations/quotationlistform.h"
#include "quotations/quotationmail.h"
#include "quotations/quotationprint.h"
#include "quotations/uppercasevalidator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Initial text of the project title of a new quotation; nothing here clears it, so it stays unless
// the user types over it or a loaded or former quotation replaces it.
const QString untitled = QStringLiteral("請輸入工程主題");

// Return and the keypad Enter count alike, so every Enter rule in eventFilter treats both keys the
// same way.
bool isEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

TQuotationForm::TQuotationForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("報價單表格"));
    // Actions must exist before the areas: createItemArea and createBottomArea make buttons from
    // them, and CloseQuestion below is given cancelAction.
    createActions();
    // Built in the order of the tab chain: header, items, tree, bottom row.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(createHeaderArea());
    layout->addLayout(createItemArea());
    layout->addWidget(createItemTree(), 1);
    layout->addLayout(createBottomArea());
    description = new QPlainTextEdit(this);
    description->hide();
    resize(1000, 700);
    // The maximized flag is added to the current state rather than replacing it; the size set
    // above is what the window returns to when restored.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Runs only after every area exists, since it gathers all push buttons of the dialog and
    // chains focus across widgets of several areas.
    setUpKeyboard();
    // Needs the tree built: stored column widths are applied to it, or, when none are stored,
    // taken from it.
    readSettings();
    id->setFocus();
    // F12 and the cancel button both end in cancelActionExecute, which hands over to this object's
    // cancel().
    closeQuestion_ = new CloseQuestion(this, cancelAction);
}

void TQuotationForm::createActions() {
    // Each action gets its caption from UTF-8 text, a function key, an optional hint and one
    // handler tied to triggered; it is returned so it can be kept and later shown as a button.
    auto action = [this](const char* caption, Qt::Key key, void (TQuotationForm::*handler)(),
                         const QString& hint = QString()) {
        QAction* a = addFormAction(this, QString::fromUtf8(caption), key, hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    helpAction = action("說明 F1", Qt::Key_F1, &TQuotationForm::helpActionExecute);
    addRootAction = action("加主項目 F2", Qt::Key_F2, &TQuotationForm::addRootActionExecute);
    addChildAction = action("加子項目 F3", Qt::Key_F3, &TQuotationForm::addChildActionExecute);
    addBlankAction = action("加入空行 F4", Qt::Key_F4, &TQuotationForm::addBlankActionExecute);
    deleteAction = action("刪除項目 F5", Qt::Key_F5, &TQuotationForm::deleteActionExecute);
    updateAction = action("更改項目 F6", Qt::Key_F6, &TQuotationForm::updateActionExecute);
    expandAction = action("全部展開 F7", Qt::Key_F7, &TQuotationForm::expandActionExecute);
    collapseAction = action("全部摺疊 F8", Qt::Key_F8, &TQuotationForm::collapseActionExecute);
    saveAction = action("儲存 F9", Qt::Key_F9, &TQuotationForm::saveActionExecute, QStringLiteral("儲存資料"));
    mailAction = action("電郵報價 F10", Qt::Key_F10, &TQuotationForm::mailActionExecute,
                        QStringLiteral("以PDF電郵報價單給客戶"));
    printAction = action("列印 F11", Qt::Key_F11, &TQuotationForm::printActionExecute, QStringLiteral("列印資料"));
    cancelAction = action("取消 F12", Qt::Key_F12, &TQuotationForm::cancelActionExecute);
}

// Creates a label owned by the dialog and tied to the field it names through setBuddy.
QLabel* TQuotationForm::label(const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setBuddy(buddy);
    return l;
}

// Number, customer and date; the remark and the company line below them.
QLayout* TQuotationForm::createHeaderArea() {
    id = new QLineEdit(this);
    id->setValidator(new UpperCaseValidator(id));
    customer = new QLineEdit(this);
    // Read-only so the name changes only through selectButtonClick or loadQuotation, which also
    // keep customer_ in step with it.
    customer->setReadOnly(true);
    selectButton = new QPushButton(QStringLiteral("選擇客戶"), this);
    connect(selectButton, &QPushButton::clicked, this, &TQuotationForm::selectButtonClick);
    transDate = new QDateTimeEdit(this);
    transDate->setCalendarPopup(true);
    transDate->setDisplayFormat(shortDateFormat());
    // A new quotation is dated by currentClock(); loadQuotation keeps this value when a stored
    // date is invalid.
    transDate->setDateTime(currentClock().now());
    remark = new QPlainTextEdit(this);
    remark->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the remark instead of being typed into it, so the tab chain of setUpKeyboard
    // passes through it.
    remark->setTabChangesFocus(true);
    remark->setFixedHeight(60);
    company = new QLineEdit(QStringLiteral("地址: 　　　　　　 電話: 　　　　 傳真: "), this);
    status = new QComboBox(this);
    // The entries stand in the order of quotationStatusTexts, so a combo index converts straight
    // to a QuotationStatus in chosenStatus and showStatus.
    status->addItems(quotationStatusTexts());
    statusChanged = new QLabel(this);
    // Connected before the first showStatus; only the blocker inside showStatus keeps that call
    // from counting as a user's choice.
    connect(status, &QComboBox::currentIndexChanged, this, &TQuotationForm::statusChosen);
    // A new quotation is 未發出 from the moment it is made.
    showStatus(QuotationStatus::New, dbDateTime::current());

    auto* header = new QGridLayout;
    header->addWidget(label("報價編號:", id), 0, 0);
    header->addWidget(id, 0, 1);
    header->addWidget(label("客戶名稱:", customer), 0, 2);
    header->addWidget(customer, 0, 3);
    header->addWidget(selectButton, 0, 4);
    header->addWidget(label("日期:", transDate), 0, 5);
    header->addWidget(transDate, 0, 6);
    header->addWidget(label("備註:", remark), 1, 0, Qt::AlignTop);
    header->addWidget(remark, 1, 1, 1, 6);
    header->addWidget(label("公司資料", company), 2, 0);
    header->addWidget(company, 2, 1, 1, 3);
    header->addWidget(label("狀態:", status), 2, 4, Qt::AlignRight);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status);
    statusRow->addWidget(statusChanged);
    header->addLayout(statusRow, 2, 5, 1, 2);
    // Only the customer column stretches, so extra width goes to the customer name and the company
    // line that spans it.
    header->setColumnStretch(3, 1);
    return header;
}

// The project title; the buttons of the item actions and the two amounts.
QLayout* TQuotationForm::createItemArea() {
    title = new QLineEdit(untitled, this);
    addRootButton = actionButton(addRootAction, this);
    insertItemButton = actionButton(addChildAction, this);
    BitBtn1 = actionButton(addBlankAction, this);
    deleteItemButton = actionButton(deleteAction, this);
    updateButton = actionButton(updateAction, this);
    expandButton = actionButton(expandAction, this);
    collapseButton = actionButton(collapseAction, this);
    newPageButton = new QPushButton(QStringLiteral("加入新頁"), this);
    connect(newPageButton, &QPushButton::clicked, this, &TQuotationForm::newPageButtonClick);
    totalAmount = new QLineEdit(QStringLiteral("0"), this);
    totalAmount->setReadOnly(true);
    totalAmount->setAlignment(Qt::AlignRight);
    // The total is computed from the tree and never typed, so it is left out of the focus chain.
    totalAmount->setFocusPolicy(Qt::NoFocus);
    discount = new QLineEdit(QStringLiteral("0"), this);
    discount->setAlignment(Qt::AlignRight);
    for (QLineEdit* amount : {totalAmount, discount})
        amount->setMaximumWidth(160);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label("工程:", title));
    titleRow->addWidget(title, 1);
    auto* itemButtons = new QHBoxLayout;
    // On-screen order of the item buttons; newPageButton stands among them although it has no
    // action or function key.
    for (QPushButton* b : {addRootButton, insertItemButton, BitBtn1, newPageButton, deleteItemButton, updateButton,
                           expandButton, collapseButton})
        itemButtons->addWidget(b);
    itemButtons->addStretch();
    itemButtons->addWidget(label("總金額:", totalAmount));
    itemButtons->addWidget(totalAmount);
    itemButtons->addWidget(label("折實額:", discount));
    itemButtons->addWidget(discount);
    auto* area = new QVBoxLayout;
    area->addLayout(titleRow);
    area->addLayout(itemButtons);
    return area;
}

QWidget* TQuotationForm::createItemTree() {
    items = new ItemTreeModel(this);
    itemTree = new ItemTreeView(items, this);
    connect(itemTree, &QTreeView::doubleClicked, this, &TQuotationForm::itemTreeDoubleClick);
    // Every change of the lines' total rewrites the total field; loadQuotation and takeOver also
    // call showTotal directly after loading.
    connect(items, &ItemTreeModel::totalChanged, this, &TQuotationForm::showTotal);
    return itemTree;
}

// Print, mail, help and a former quotation; the print options; save and cancel.
QLayout* TQuotationForm::createBottomArea() {
    poPrint = actionButton(printAction, this);
    mailButton = actionButton(mailAction, this);
    helpButton = actionButton(helpAction, this);
    loadPackage = new QPushButton(QStringLiteral("取得以往報價"), this);
    loadPackage->setToolTip(QStringLiteral("取得以往報價"));
    connect(loadPackage, &QPushButton::clicked, this, &TQuotationForm::loadPackageClick);
    menu = new QCheckBox(QStringLiteral("列印目錄"), this);
    signature = new QCheckBox(QStringLiteral("列印簽署"), this);
    main = new QCheckBox(QStringLiteral("列印主價"), this);
    sub = new QCheckBox(QStringLiteral("列印子價"), this);
    // All four options start checked; readSettings then replaces them with the stored ones, or
    // stores these as the first record.
    for (QCheckBox* option : {menu, signature, main, sub})
        option->setChecked(true);
    saveButton = actionButton(saveAction, this);
    cancelButton = actionButton(cancelAction, this);
    auto* bottom = new QHBoxLayout;
    // A typed initializer_list because buttons and check boxes are mixed, and a plain braced list
    // needs one element type.
    for (QWidget* w :
         std::initializer_list<QWidget*>{poPrint, mailButton, helpButton, loadPackage, menu, signature, main, sub})
        bottom->addWidget(w);
    bottom->addStretch();
    bottom->addWidget(saveButton);
    bottom->addWidget(cancelButton);
    return bottom;
}

// Enter is never taken by a button: it moves on or acts on the tree.
void TQuotationForm::setUpKeyboard() {
    // Covers every push button in the dialog, action buttons included, so Enter never triggers a
    // default button or accepts the dialog.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The net amount follows the title, as it stands on the way to the tree.
    const QList<QWidget*> tabOrder{id, selectButton, transDate, remark, company, status, title, discount, itemTree};
    // Chains each widget to the one before it: the pairs run from (id, selectButton) and
    // (selectButton, transDate) up to (discount, itemTree).
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Only these widgets are filtered; eventFilter gives Enter its meaning in each, Delete in the
    // tree, and a click in the net amount.
    for (QWidget* w : std::initializer_list<QWidget*>{id, transDate, company, title, itemTree, discount})
        w->installEventFilter(this);
}

TQuotationForm::~TQuotationForm() = default;

// The store both supplies the settings and, when none exist yet, receives the first record, so a
// first run stores the widths and options the form was built with.
void TQuotationForm::readSettings() {
    PrintSettingsStore settings;
    if (const auto widths = settings.columnWidths())
        itemTree->setColumnWidths(*widths);
    else
        settings.save(itemTree->columnWidths());
    if (const auto config = settings.quotationConfig()) {
        company->setText(config->company);
        menu->setChecked(config->menu);
        signature->setChecked(config->signature);
        main->setChecked(config->main);
        sub->setChecked(config->sub);
    } else {
        // printOptions reads the company text and check boxes as the constructor set them, so
        // these become the stored defaults.
        settings.save(printOptions());
    }
}

// Field order follows QuotationConfig's aggregate initialization: company, menu, signature, main,
// sub.
QuotationConfig TQuotationForm::printOptions() const {
    return QuotationConfig{company->text(), menu->isChecked(), signature->isChecked(), main->isChecked(),
                           sub->isChecked()};
}

// Left to the caller's transaction: they last only when the quotation is saved.
void TQuotationForm::writeSettings() {
    PrintSettingsStore settings;
    settings.save(itemTree->columnWidths());
    settings.save(printOptions());
}

// Every way out of the dialog ends here, accepted or cancelled, so the settings are written before
// the result is set.
void TQuotationForm::done(int result) {
    writeSettings();
    QDialog::done(result);
}

void TQuotationForm::loadQuotation(const Quotation& record) {
    id->setText(record.id);
    customer_ = record.customer;
    // Cleared first, so a customer the store no longer finds leaves the name blank while customer_
    // still holds the reference.
    customer->clear();
    // Also a customer marked removed: the quotation was made for it.
    if (const auto c = QuotationStore().customer(record.customer))
        customer->setText(c->name);
    // An invalid stored date leaves the date set in the constructor.
    if (record.transDate.isValid())
        transDate->setDateTime(record.transDate.toDateTime());
    remark->setPlainText(shownLines(record.remark));
    title->setText(record.title);
    discount->setText(formatFixed(record.discount, -1));
    // The stored status date is passed through, so loading counts as no change and the shown day
    // stays the stored one.
    showStatus(quotationStatusOf(record.status), record.statusDate);
    items->loadQuotation(record);
    // With lines, the tree is opened fully and the first top-level row selected; an empty
    // quotation leaves no selection.
    if (!items->tree().isEmpty()) {
        itemTree->expandAll();
        selectIndex(items->index(0, 0));
        itemTree->scrollToTop();
    }
    showTotal();
    loadPackage->hide();
}

void TQuotationForm::storeQuotation(Quotation& record) const {
    // Header fields come from the same document() snapshot that mailing and printing use.
    storeHeader(document(), record);
    // Combo index to QuotationStatus to the record's int8 field; statusDate_ is the date
    // showStatus last recorded.
    record.status = static_cast<std::int8_t>(chosenStatus());
    record.statusDate = statusDate_;
    items->storeQuotation(record);
}

QuotationStatus TQuotationForm::chosenStatus() const {
    // Relies on the combo entries standing in QuotationStatus order.
    return quotationStatusOf(status->currentIndex());
}

void TQuotationForm::showStatus(QuotationStatus shown, dbDateTime changed) {
    shownStatus_ = shown;
    statusDate_ = changed;
    const QSignalBlocker quiet(status); // shown, not chosen
    status->setCurrentIndex(int(shown));
    // An invalid date shows no day at all.
    statusChanged->setText(changed.isValid() ? shortDateText(changed.localDate()) : QString());
}

// A status chosen by the user dates from today; choosing the one shown
// changes nothing.
void TQuotationForm::statusChosen() {
    // Example: shown 已發出 with an old date, the user picks 已接納 and it dates from now; picking 已發出
    // back then also dates from now, since shownStatus_ has already moved.
    if (chosenStatus() != shownStatus_)
        showStatus(chosenStatus(), dbDateTime::current());
}

void TQuotationForm::takeOver(const Quotation& record) {
    // The former entries go without any bookkeeping: the tree is loaded anew.
    items->loadQuotation(record);
    if (!items->tree().isEmpty()) {
        itemTree->expandAll();
        selectIndex(items->index(0, 0));
    }
    showTotal();
    remark->setPlainText(shownLines(record.remark));
    title->setText(record.title);
}

void TQuotationForm::showTotal() {
    // Shows the lines' total, not the net amount; document() reads items->total() itself rather
    // than this field.
    totalAmount->setText(formatFixed(items->total(), -1));
}

QModelIndex TQuotationForm::selectedIndex() const {
    // With row selection this is the first selected row; no selection gives an invalid index,
    // whose entry the callers check for null.
    const QModelIndexList rows = itemTree->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void TQuotationForm::selectIndex(const QModelIndex& index) {
    // An invalid index leaves the current item and the selection as they are.
    if (!index.isValid())
        return;
    itemTree->setCurrentIndex(index);
    // ClearAndSelect with Rows leaves exactly one whole row selected, which selectedIndex relies
    // on.
    itemTree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    itemTree->scrollTo(index);
}

void TQuotationForm::helpActionExecute() {
    openHelpPage(QStringLiteral("quotation.htm"));
}

void TQuotationForm::addRootActionExecute() {
    // A product is chosen first from a list prepared for top-level items; the line dialog opens
    // only if fillFromProduct takes the choice, and only an accepted dialog appends a top-level
    // line.
    TQIForm dialog(this);
    TProductListForm list(this);
    prepareProductChoice(list, true);
    dialog.productList = &list;
    if (dialog.fillFromProduct(chooseProduct(list)) && execModal(dialog) == QDialog::Accepted)
        selectIndex(items->appendLine(dialog.line()));
    itemTree->setFocus();
}

void TQuotationForm::addChildActionExecute() {
    const QModelIndex parent = selectedIndex();
    const ItemEntry* entry = items->entry(parent);
    // No selection, a blank line or a page break ends here: only entries holding a line take
    // children.
    if (!entry || !entry->holdsLine())
        return;
    // Children of a level-3 entry would be level 4; a level-2 entry still takes children, which
    // are level 3.
    if (entry->level() >= 3) {
        showInfo(QStringLiteral("最多只可以加入三層."), this);
        return;
    }
    TQIForm dialog(this);
    TProductListForm list(this);
    prepareProductChoice(list, false);
    dialog.productList = &list;
    // Every accepted line goes under the same parent, which is then opened so the new child shows.
    auto addChild = [&] {
        items->appendLine(dialog.line(), parent);
        itemTree->expandRecursively(parent);
    };
    if (entry->level() == 2) {
        // Lines of the third level are mostly typed: the dialog comes again
        // for the next line with the unit, price and quantity of the last.
        while (execModal(dialog) == QDialog::Accepted) {
            addChild();
            // Only the description is cleared, so unit, price and quantity carry over to the next
            // line.
            dialog.description->clear();
        }
    } else {
        // At level 1 each round starts with a product choice; a refused choice or a cancelled
        // dialog ends the loop.
        while (dialog.fillFromProduct(chooseProduct(list))) {
            if (execModal(dialog) != QDialog::Accepted)
                break;
            addChild();
        }
    }
    // The parent stays selected, so F3 again adds further lines under it.
    selectIndex(parent);
    itemTree->setFocus();
}

void TQuotationForm::insertMarker(EntryKind kind) {
    // Before the selected entry; at the end of the top level when none is.
    selectIndex(items->insertMarker(kind, selectedIndex()));
    itemTree->setFocus();
}

void TQuotationForm::addBlankActionExecute() {
    insertMarker(EntryKind::BlankLine);
}

void TQuotationForm::newPageButtonClick() {
    insertMarker(EntryKind::NewPage);
}

void TQuotationForm::deleteActionExecute() {
    const QModelIndex index = selectedIndex();
    const ItemEntry* entry = items->entry(index);
    if (!entry)
        return;
    // Lines are named by their description, blank lines and page breaks by lineText; questionName
    // shapes the name for the question.
    const QString name = questionName(entry->holdsLine() ? entry->line().description : lineText(*entry));
    if (!askYesNo(QStringLiteral("刪除 '") + name + QStringLiteral("' 和所有子工程嗎?"), this))
        return;
    // Without a yes the tree is untouched and the focus stays where it was.
    items->removeEntry(index);
    itemTree->setFocus();
}

void TQuotationForm::updateActionExecute() {
    const QModelIndex index = selectedIndex();
    const ItemEntry* entry = items->entry(index);
    if (!entry || !entry->holdsLine()) {
        itemTree->setFocus();
        return;
    }
    const QuotationItem& line = entry->line();
    // Only a level-1 entry with children takes this path; a childless level-1 line opens the full
    // dialog below.
    if (entry->hasChildren() && entry->level() == 1) {
        // A main heading takes its description and unit from another product;
        // its amount stays the sum of its lines.
        TProductListForm list(this);
        prepareProductChoice(list, true);
        // An empty choice or a product without a line leaves the heading unchanged; fields other
        // than description and unit keep the line's values.
        if (const auto chosen = QuotationStore().productLine(chooseProduct(list))) {
            QuotationItem fields = line;
            fields.description = chosen->description;
            fields.unit = chosen->unit;
            items->changeLine(index, fields);
        }
        itemTree->setFocus();
        return;
    }
    TQIForm dialog(this);
    TProductListForm list(this);
    prepareProductChoice(list, false);
    dialog.productList = &list;
    // A heading below the top level is shown as its amount stands (1 at its
    // subtotal); only its description and unit can change, so that it stays
    // the sum of its lines.
    dialog.quantity->setText(quantityEditText(line.quantity));
    dialog.price->setText(formatEditText(line.price));
    dialog.description->setPlainText(shownLines(line.description));
    dialog.unit->setText(line.unit);
    if (execModal(dialog) == QDialog::Accepted) {
        QuotationItem fields = dialog.line();
        // Price and quantity typed in the dialog are dropped for any heading, so only description
        // and unit take effect there.
        if (entry->hasChildren()) {
            fields.price = line.price;
            fields.quantity = line.quantity;
        }
        items->changeLine(index, fields);
    }
    itemTree->setFocus();
}

void TQuotationForm::expandActionExecute() {
    itemTree->expandAll();
}

void TQuotationForm::collapseActionExecute() {
    itemTree->collapseAll();
}

bool TQuotationForm::readDiscount(double& value, bool report) {
    // True with value set when the text reads as a number; otherwise false, and the conversion
    // error is shown only when report is set.
    if (readNumber(discount->text(), value))
        return true;
    if (report)
        reportException(NumberConversionError(NumberConversionError::Kind::Number, discount->text()), this);
    return false;
}

void TQuotationForm::saveActionExecute() {
    // accept leads to done, which writes the settings; storing the quotation is left to the window
    // that opened the editor.
    if (passesSaveChecks())
        accept();
}

std::optional<QuotationDocument> TQuotationForm::checkedDocument() {
    QuotationDocument d = document();
    // The raw discount text is passed, not d.netAmount, since document() leaves 0 for a non-number
    // and 0 alone would pass.
    switch (checkQuotation(d, !items->tree().isEmpty(), discount->text())) {
    case QuotationFault::None:
        return d;
    case QuotationFault::Number:
        showInfo(QStringLiteral("編號錯誤"), this);
        id->setFocus();
        // Only a bad number moves the focus to its field; with no lines the focus stays where it
        // was.
        break;
    case QuotationFault::NoLines:
        showInfo(QStringLiteral("最少要輸入一個報價項目"), this);
        break;
    case QuotationFault::NetAmount:
        // Refused with the window still open: saving would stop half way and
        // lose what was entered, printing would show another amount.
        reportException(NumberConversionError(NumberConversionError::Kind::Number, discount->text()), this);
        discount->selectAll();
        discount->setFocus();
        break;
    }
    // Every failing case ends here, after its message.
    return std::nullopt;
}

QString TQuotationForm::number() const {
    return id->text();
}

void TQuotationForm::setNumber(const QString& number) {
    id->setText(number);
}

QuotationDocument TQuotationForm::document() const {
    QuotationDocument d;
    d.companyName = companyName;
    d.company = company->text();
    d.id = id->text();
    d.customer = customer_;
    d.customerName = customer->text();
    d.transDate = transDate->dateTime();
    d.title = title->text();
    d.remark = remark->toPlainText();
    d.total = items->total();
    // Left 0 when it is no number: checkedDocument refuses it then.
    readNumber(discount->text(), d.netAmount);
    d.menu = menu->isChecked();
    d.signature = signature->isChecked();
    d.main = main->isChecked();
    d.sub = sub->isChecked();
    d.pictureFolder = startFolder();
    return d;
}

// Nothing is stored: the quotation goes out as it stands in the editor,
// after the checks a saving would make. A message that went out makes it
// 已發出 today (kept when the quotation is saved), unless it was already
// accepted or lost.
void TQuotationForm::mailActionExecute() {
    const auto d = checkedDocument();
    // A failed check, or any mail result other than Sent, leaves status and date as they are.
    if (!d || mailQuotation(this, *d, items->tree()) != MailResult::Sent)
        return;
    // statusAfterSending decides from the current choice; only a Sent result re-dates the status
    // to now.
    if (statusAfterSending(chosenStatus()) == QuotationStatus::Sent)
        showStatus(QuotationStatus::Sent, dbDateTime::current());
}

// The printed quotation is laid out by the print preview, after the checks
// a saving would make.
void TQuotationForm::printActionExecute() {
    if (const auto d = checkedDocument())
        printQuotation(this, *d, items->tree());
}

void TQuotationForm::cancelActionExecute() {
    closeQuestion_->cancel();
}

void TQuotationForm::selectButtonClick() {
    TCustomerListForm list(this);
    // The list's own action panel is hidden so it serves only for choosing.
    list.actionPanel->hide();
    if (execModal(list) != QDialog::Accepted)
        return;
    const dbReference<Customer> selected = list.selectedCustomer();
    const auto chosen = QuotationStore().customer(selected);
    if (!chosen)
        return;
    // A removed customer also clears any customer chosen before, so no earlier reference is kept.
    if (chosen->removed) {
        showInfo(QStringLiteral("客戶 '") + chosen->name + QStringLiteral("' 己被刪除, 不能報價."), this);
        customer_ = {};
        customer->clear();
        return;
    }
    customer_ = selected;
    customer->setText(chosen->name);
}

void TQuotationForm::loadPackageClick() {
    // Asked only when lines would be lost; an empty tree takes over without a question.
    if (!items->tree().isEmpty() && !askYesNo(QStringLiteral("取得以往報價會刪除現在記錄, 繼續嗎?"), this))
        return;
    TQuotationListForm list(this);
    list.actionPanel->hide();
    if (execModal(list) != QDialog::Accepted)
        return;
    // A quotation that can no longer be loaded leaves the form unchanged.
    if (const auto former = QuotationStore().load(list.selectedQuotation()))
        takeOver(*former);
}

void TQuotationForm::itemTreeDoubleClick() {
    const QModelIndex index = selectedIndex();
    // A row with children is toggled open or shut; every double-click, and Enter in the tree, then
    // opens the change dialog for the selected entry.
    if (items->rowCount(index) > 0)
        itemTree->setExpanded(index, !itemTree->isExpanded(index));
    updateActionExecute();
}

void TQuotationForm::discountEntered() {
    double value = 0;
    if (!readDiscount(value, true))
        return;
    // The typed text is replaced by its formatted value, so what shows is what document() will
    // read.
    discount->setText(formatFixed(value, -1));
    // Focus goes back up to the title, which comes before the net amount in the tab chain.
    title->selectAll();
    title->setFocus();
}

bool TQuotationForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter and Delete in the tree are consumed here, so the view never receives them.
        if (watched == itemTree && isEnterKey(key)) {
            itemTreeDoubleClick();
            return true;
        }
        if (watched == itemTree && key->key() == Qt::Key_Delete) {
            deleteActionExecute();
            return true;
        }
        if (watched == discount && isEnterKey(key)) {
            discountEntered();
            return true;
        }
        // Enter in a single-line field moves on to the next one.
        if (isEnterKey(key) && (watched == id || watched == transDate || watched == company || watched == title)) {
            focusNextChild();
            return true;
        }
    }
    // Clicking into the net amount selects all of it; returning false lets the field handle the
    // release as well.
    if (watched == discount && event->type() == QEvent::MouseButtonRelease) {
        discount->selectAll();
        return false;
    }
    // Every other event goes through the base class unchanged.
    return QDialog::eventFilter(watched, event);
}
