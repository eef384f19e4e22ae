#include "customers/customerform.h"

#include "catalogue/categoryform.h"
#include "core/formatting.h"
#include "core/stores/customerstore.h"
#include "gui/closequestion.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/lookuptable.h"
#include "gui/seams.h"
#include "mail/emailform.h"
#include "mail/message.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString websitePrefix = QStringLiteral("http://");

// A name of blanks and control characters only.
bool blankName(const QString& text) {
    return trimmedOfBlanks(text).isEmpty();
}

using Categories = LookupTable<CustomerCategory>;

} // namespace

TCustomerForm::TCustomerForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("客戶表格"));

    saveAction = addFormAction(this, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存資料"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    connect(saveAction, &QAction::triggered, this, &TCustomerForm::saveActionExecute);
    connect(cancelAction, &QAction::triggered, this, &TCustomerForm::cancelActionExecute);
    connect(helpAction, &QAction::triggered, this, &TCustomerForm::helpActionExecute);

    category = new QComboBox(this);
    category->setEditable(false);
    category->setMinimumWidth(200);
    keepListNarrow(*category);
    name = new QLineEdit(this);
    address = new QPlainTextEdit(this);
    address->setTabChangesFocus(true);
    address->setFixedHeight(64);
    telephone = new QLineEdit(this);
    fax = new QLineEdit(this);
    email = new QLineEdit(this);
    mailButton = new QPushButton(this);
    mailButton->setIcon(
        QIcon::fromTheme(QStringLiteral("mail-message-new"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    removed = new QCheckBox(QStringLiteral("已被刪除"), this);
    website = new QLineEdit(websitePrefix, this);
    websiteButton = new QPushButton(this);
    websiteButton->setIcon(
        QIcon::fromTheme(QStringLiteral("web-browser"), style()->standardIcon(QStyle::SP_DriveNetIcon)));
    websiteButton->setToolTip(QStringLiteral("到此客戶的網址"));
    remark = new QPlainTextEdit(this);
    remark->setTabChangesFocus(true);
    remark->setFixedHeight(80);
    lastUpdate = new QDateEdit(this);
    lastUpdate->setDisplayFormat(shortDateFormat());
    lastUpdate->setCalendarPopup(true);
    lastUpdate->setDate(currentClock().now().date());
    addCat = new QPushButton(QStringLiteral("加入類別"), this);
    editCat = new QPushButton(QStringLiteral("更改類別"), this);
    deleteCat = new QPushButton(QStringLiteral("刪除類別"), this);
    catPos = new QPushButton(QStringLiteral("類別位置"), this);
    uSave = actionButton(saveAction, this);
    uCancel = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);

    connect(addCat, &QPushButton::clicked, this, &TCustomerForm::addCatClick);
    connect(editCat, &QPushButton::clicked, this, &TCustomerForm::editCatClick);
    connect(deleteCat, &QPushButton::clicked, this, &TCustomerForm::deleteCatClick);
    connect(catPos, &QPushButton::clicked, this, &TCustomerForm::catPosClick);
    connect(mailButton, &QPushButton::clicked, this, &TCustomerForm::mailButtonClick);
    connect(websiteButton, &QPushButton::clicked, this, &TCustomerForm::websiteButtonClick);

    // Fields on the left, category maintenance on the right, the three
    // action buttons at the bottom.
    auto* fields = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    int row = 0;
    fields->addWidget(label("類別:"), row, 0);
    fields->addWidget(category, row++, 1, 1, 3);
    fields->addWidget(label("客戶名稱:"), row, 0);
    fields->addWidget(name, row++, 1, 1, 3);
    fields->addWidget(label("地址:"), row, 0, Qt::AlignTop);
    fields->addWidget(address, row++, 1, 1, 3);
    fields->addWidget(label("電話:"), row, 0);
    fields->addWidget(telephone, row, 1);
    fields->addWidget(label("傳真:"), row, 2);
    fields->addWidget(fax, row++, 3);
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(email, 1);
    mailRow->addWidget(mailButton);
    mailRow->addWidget(removed);
    fields->addWidget(label("電郵:"), row, 0);
    fields->addLayout(mailRow, row++, 1, 1, 3);
    auto* webRow = new QHBoxLayout;
    webRow->addWidget(website, 1);
    webRow->addWidget(websiteButton);
    fields->addWidget(label("網址:"), row, 0);
    fields->addLayout(webRow, row++, 1, 1, 3);
    fields->addWidget(label("備註欄:"), row, 0, Qt::AlignTop);
    fields->addWidget(remark, row++, 1, 1, 3);
    fields->addWidget(label("最近更改:"), row, 0);
    fields->addWidget(lastUpdate, row++, 1);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* categoryButtons = new QVBoxLayout;
    for (QPushButton* b : {addCat, editCat, deleteCat, catPos})
        categoryButtons->addWidget(b);
    categoryButtons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(categoryButtons);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {uSave, uCancel, helpButton})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // No button is the dialog's default: Enter in a field never saves.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    const QList<QWidget*> tabOrder{category,   name,          address,    telephone,  fax,    email,   website,
                                   remark,     uSave,         uCancel,    removed,    addCat, editCat, deleteCat,
                                   mailButton, websiteButton, helpButton, lastUpdate, catPos};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Enter in these fields moves on to the next control instead of closing.
    for (QWidget* w : std::initializer_list<QWidget*>{category, name, telephone, fax, email, website})
        w->installEventFilter(this);

    Categories::fill(*category);
    category->setFocus();
    closeQuestion_ = new CloseQuestion(this, cancelAction);
}

bool TCustomerForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries the keypad modifier; it moves on as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TCustomerForm::selectCategory(dbReference<CustomerCategory> ref) {
    return Categories::select(*category, ref);
}

dbReference<CustomerCategory> TCustomerForm::selectedCategory() const {
    return Categories::selected(*category);
}

void TCustomerForm::loadCustomer(const Customer& customer) {
    selectCategory(customer.category); // an unknown category leaves the selection as it is
    name->setText(customer.name);
    address->setPlainText(shownLines(customer.address));
    telephone->setText(customer.telephone);
    fax->setText(customer.fax);
    email->setText(customer.email);
    website->setText(customer.website);
    remark->setPlainText(shownLines(customer.remark));
    removed->setChecked(customer.removed);
    if (customer.lastUpdate.isValid())
        lastUpdate->setDate(customer.lastUpdate.toDateTime().date());
}

QString TCustomerForm::emailAddress() const {
    return email->text();
}

bool TCustomerForm::storeCustomer(Customer& customer) const {
    const dbReference<CustomerCategory> ref = selectedCategory();
    if (ref.isNull())
        return false;
    customer.category = ref;
    customer.name = name->text();
    customer.address = storedLines(address->toPlainText());
    customer.telephone = telephone->text();
    customer.fax = fax->text();
    customer.email = email->text();
    customer.website = website->text();
    customer.remark = storedLines(remark->toPlainText());
    customer.removed = removed->isChecked();
    customer.lastUpdate = dbDateTime::current();
    return true;
}

void TCustomerForm::saveActionExecute() {
    if (category->currentIndex() < 0) {
        showInfo(QStringLiteral("類別錯誤"), this);
        addCat->setFocus();
        return;
    }
    if (blankName(name->text())) {
        showInfo(QStringLiteral("名稱錯誤"), this);
        name->setFocus();
        return;
    }
    // A line break inside the address would reach the mail server as a
    // command (blanks around it are no part of it and go).
    const QString address = trimmedOfBlanks(email->text());
    if (hasControlCharacter(address)) {
        showInfo(addressRefusal(readMailAddress(address)), this);
        email->setFocus();
        return;
    }
    email->setText(address.toLower());
    accept();
}

void TCustomerForm::cancelActionExecute() {
    closeQuestion_->cancel();
}

void TCustomerForm::helpActionExecute() {
    openHelpPage(QStringLiteral("customer.htm"));
}

// Adding commits at once; a duplicate name rolls the open transaction back,
// which also discards the renames and deletions still pending here, so the
// list is read again to show what the table now holds.
void TCustomerForm::addCatClick() {
    const dbReference<CustomerCategory> selected = selectedCategory();
    switch (Categories::add(this, *category, QStringLiteral("請輸入類別名稱:"), QStringLiteral("類別名稱已存在."))) {
    case LookupAdd::Cancelled:
        return;
    case LookupAdd::Taken:
        mainDatabase.rollback();
        Categories::fill(*category, selected);
        return;
    case LookupAdd::Added:
        category->setFocus();
        categoriesChanged = true;
        mainDatabase.commit();
        return;
    }
}

// Renaming stays pending until the customer list commits or rolls back.
void TCustomerForm::editCatClick() {
    const dbReference<CustomerCategory> ref = selectedCategory();
    if (ref.isNull()) {
        showInfo(QStringLiteral("請先選擇要更改的類別."), this);
        return;
    }
    if (!CustomerStore().categories().load(ref)) { // gone from the table: show what it holds now
        Categories::fill(*category);
        return;
    }
    if (Categories::rename(this, *category, QStringLiteral("請輸入類別:"), QStringLiteral("這類別已存在.")))
        categoriesChanged = true;
}

// Deleting stays pending until the customer list commits or rolls back.
void TCustomerForm::deleteCatClick() {
    const dbReference<CustomerCategory> ref = selectedCategory();
    if (ref.isNull()) {
        showInfo(QStringLiteral("請先選擇要刪除的類別."), this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除這個類別?"), this))
        return;
    const LookupStore<CustomerCategory> categories = CustomerStore().categories();
    if (!categories.load(ref)) {
        Categories::fill(*category);
        return;
    }
    if (categories.inUse(ref)) {
        showInfo(QStringLiteral("還有客戶使用這類別, 不能刪除."), this);
        return;
    }
    Categories::removeSelected(*category);
    categoriesChanged = true;
}

// Reordering renumbers the positions 1 .. n and commits, whether or not the
// order was changed; the list then shows the new order, the category it
// showed still selected.
void TCustomerForm::catPosClick() {
    if (category->count() < 2)
        return;
    reorderLookupTable<CustomerCategory>(this, *category);
    categoriesChanged = true;
    mainDatabase.commit();
}

void TCustomerForm::mailButtonClick() {
    if (!email->text().contains(QLatin1Char('@'))) {
        showInfo(QStringLiteral("電郵不正確."), this);
        return;
    }
    TEmailForm mail(this);
    mail.mailTo->setText(email->text());
    mail.attention->setText(name->text());
    execModal(mail);
}

// Opens the customer's web address in the browser unless the field still
// holds only the "http://" it starts with. An address typed without a scheme
// ("www.example.com") gets "http://" in front: the desktop would otherwise
// take it for a file name. Only a real scheme counts as one: "http:",
// "https:", "ftp:", "mailto:" or any "name://"; "www.x.hk:8080" and
// "localhost:3000" are a host and a port.
void TCustomerForm::websiteButtonClick() {
    const QString address = trimmedOfBlanks(website->text());
    if (address == websitePrefix || address.isEmpty())
        return;
    static const QRegularExpression scheme(QStringLiteral("^(?:(?:https?|ftp|mailto):|[a-z][a-z0-9+.-]*://)"),
                                           QRegularExpression::CaseInsensitiveOption);
    shell().open(scheme.match(address).hasMatch() ? address : websitePrefix + address);
}
