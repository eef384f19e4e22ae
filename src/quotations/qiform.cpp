/*
 * A dialog that edits one quotation line (description, unit, price and quantity) filled in by hand
 * or from a product chosen through productList with F5. The caller may prefill it with
 * fillFromProduct before showing it, and reads line() after it is accepted; saveActionExecute
 * accepts only once the fields pass its checks. Enter in the three single-line fields moves on as
 * Tab does, and Cancel goes through a CloseQuestion that starts anew with each showing.
 */
#include "quotations/qiform.h"

#include "core/stores/quotationstore.h"
#include "gui/appstyle.h"
#include "gui/closequestion.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "quotations/itemnumbers.h"
#include "quotations/productchoice.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TQIForm::TQIForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("報價項目"));
    QFont font(chineseFontFamily);
    font.setPixelSize(20);
    setFont(font);

    description = new QPlainTextEdit(this);
    description->setTabChangesFocus(true);
    unit = new QLineEdit(this);
    // A new line starts at price 0 and quantity 1.
    price = new QLineEdit(QStringLiteral("0"), this);
    quantity = new QLineEdit(QStringLiteral("1"), this);
    descriptionLabel = new QLabel(QStringLiteral("項目摘要:"), this);
    descriptionLabel->setBuddy(description);
    unitLabel = new QLabel(QStringLiteral("單位:"), this);
    unitLabel->setBuddy(unit);
    priceLabel = new QLabel(QStringLiteral("單價:"), this);
    priceLabel->setBuddy(price);
    quantityLabel = new QLabel(QStringLiteral("數量:"), this);
    quantityLabel->setBuddy(quantity);

    saveAction = addFormAction(this, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存資料"));
    selectAction = addFormAction(this, QStringLiteral("選擇項目 F5"), Qt::Key_F5);
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    connect(saveAction, &QAction::triggered, this, &TQIForm::saveActionExecute);
    connect(selectAction, &QAction::triggered, this, &TQIForm::selectActionExecute);
    connect(cancelAction, &QAction::triggered, this, &TQIForm::cancelActionExecute);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    connect(helpAction, &QAction::triggered, this, &TQIForm::helpActionExecute);
    saveButton = actionButton(saveAction, this);
    selectProductButton = actionButton(selectAction, this);
    cancelButton = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);
    helpButton->setFocusPolicy(Qt::NoFocus); // Tab stays among the fields and the three buttons

    auto* fields = new QGridLayout;
    fields->addWidget(descriptionLabel, 0, 0, Qt::AlignTop);
    fields->addWidget(description, 0, 1, 1, 3);
    fields->addWidget(unitLabel, 1, 0);
    fields->addWidget(unit, 1, 1);
    fields->addWidget(priceLabel, 2, 0);
    fields->addWidget(price, 2, 1);
    fields->addWidget(quantityLabel, 3, 0);
    fields->addWidget(quantity, 3, 1);
    fields->setColumnStretch(3, 1);
    fields->setRowStretch(0, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(selectProductButton);
    buttons->addStretch();
    buttons->addWidget(helpButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    resize(620, 380);

    const QList<QWidget*> tabOrder{description, unit, price, quantity, saveButton, selectProductButton, cancelButton};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The description gets no filter, so Enter there still breaks the line.
    for (QLineEdit* edit : {unit, price, quantity})
        edit->installEventFilter(this);
    // Shown again for the next line, it starts anew each time.
    closeQuestion_ = new CloseQuestion(this, cancelAction, CloseQuestion::Since::EachShow);
}

bool TQIForm::fillFromProduct(dbReference<Product> product) {
    const std::optional<QuotationItem> chosen = QuotationStore().productLine(product);
    if (!chosen)
        return false;
    description->setPlainText(shownLines(chosen->description));
    unit->setText(chosen->unit);
    price->setText(generalNumberText(chosen->price));
    // Before the dialog is shown, the quantity and focus are left alone; showEvent places the
    // cursor once it appears.
    if (!isVisible())
        return true;
    quantity->setText(QStringLiteral("1"));
    // A product without a price of its own is priced here; otherwise only
    // the quantity is left to give.
    QLineEdit* next = price->text() == QLatin1String("0") ? price : quantity;
    next->selectAll();
    next->setFocus();
    return true;
}

QuotationItem TQIForm::line() const {
    QuotationItem item;
    double value = 0;
    if (readNumber(price->text(), value))
        item.price = value;
    // Each number starts from 0, and a field is set only when its text reads as a number;
    // otherwise it keeps the value QuotationItem starts with.
    value = 0;
    if (readNumber(quantity->text(), value))
        item.quantity = value;
    item.description = storedLines(description->toPlainText());
    item.unit = unit->text();
    return item;
}

void TQIForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A prefilled line only needs its quantity, so that field is selected; a blank one starts at
    // the description.
    if (!description->toPlainText().isEmpty()) {
        quantity->selectAll();
        quantity->setFocus();
    } else {
        description->setFocus();
    }
}

bool TQIForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Moves on as Tab does: from the quantity to the save button.
            focusNextChild();
            return true;
        }
        // Up in the quantity goes back to the price; Up in the other fields is passed on.
        if (key == Qt::Key_Up && watched == quantity) {
            price->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TQIForm::saveActionExecute() {
    // The checks stop at the first failure: a description of only blanks, a price that does not
    // read, a quantity that does not read or whose product with the price is too large, then a
    // negative quantity. A quantity of 0 passes.
    if (trimmedOfBlanks(description->toPlainText()).isEmpty()) {
        showInfo(QStringLiteral("請選擇或輸入項目."), this);
        selectProductButton->setFocus();
        return;
    }
    double priceValue = 0;
    if (!readNumber(price->text(), priceValue)) {
        showInfo(QStringLiteral("單價錯誤"), this);
        return;
    }
    double value = 0;
    // A quantity that makes the line's amount too large is refused as a
    // quantity too large would be.
    if (!readNumber(quantity->text(), value) || isTooLarge(value * priceValue)) {
        showInfo(QStringLiteral("數量錯誤"), this);
        quantity->selectAll();
        quantity->setFocus();
        return;
    }
    // A quantity of -2 reads as a number and can pass the size check, so it is refused only here.
    if (value < 0) {
        showInfo(QStringLiteral("數量必須是正數."), this);
        quantity->selectAll();
        quantity->setFocus();
        return;
    }
    accept();
}

void TQIForm::selectActionExecute() {
    if (!productList)
        return;
    // A cancelled choice gives the null reference, so fillFromProduct returns false and nothing is
    // committed; the commit follows only a line that was filled.
    if (fillFromProduct(chooseProduct(*productList)))
        mainDatabase.commit();
}

void TQIForm::cancelActionExecute() {
    // Whether the dialog closes is left to the CloseQuestion made in the constructor.
    closeQuestion_->cancel();
}

void TQIForm::helpActionExecute() {
    openHelpPage(QStringLiteral("qiform.htm"));
}
