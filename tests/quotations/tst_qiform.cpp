// The quotation item dialog on a real data file: the save checks with their
// messages and focus, the product choice through F5, the focus on show, the
// keys that move between fields, the texts a price is shown with, and the
// dialog's help page.
#include "quotations/qiform.h"

#include "catalogue/productlistform.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "quotationfixture.h"
#include "quotations/itemnumbers.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Selects the product's row in the list and closes it with OK.
void chooseProduct(ModalScript& script, dbReference<Product> product) {
    script.expect<TProductListForm>([product](TProductListForm& list) {
        for (int row = 1; row < list.grid->rowCount(); ++row)
            if (list.grid->cells(0, row) == QString::number(product.getOid()))
                list.grid->selectRow(row);
        QCOMPARE(list.selectedProduct(), product);
        list.accept();
    });
}

} // namespace

class TestQIForm : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(fixture.open()); }
    void cleanup() { fixture.close(); }

    void layout();
    void saveChecks_data();
    void saveChecks();
    void chooseProductWithF5();
    void focusOnShow();
    void keys();
    void priceTexts_data();
    void priceTexts();
    void help();
    void lineBreaksAsStored_data();
    void lineBreaksAsStored();

private:
    QuotationFixture fixture;
};

void TestQIForm::layout() {
    TQIForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("報價項目"));
    QCOMPARE(form.descriptionLabel->text(), QStringLiteral("項目摘要:"));
    QCOMPARE(form.unitLabel->text(), QStringLiteral("單位:"));
    QCOMPARE(form.priceLabel->text(), QStringLiteral("單價:"));
    QCOMPARE(form.quantityLabel->text(), QStringLiteral("數量:"));
    QCOMPARE(form.description->toPlainText(), QString());
    QCOMPARE(form.unit->text(), QString());
    QCOMPARE(form.price->text(), QStringLiteral("0"));
    QCOMPARE(form.quantity->text(), QStringLiteral("1"));
    const QList<std::tuple<QAction*, QPushButton*, QString, int, QString>> actions{
        {form.saveAction, form.saveButton, "儲存 F9", Qt::Key_F9, "儲存資料"},
        {form.selectAction, form.selectProductButton, "選擇項目 F5", Qt::Key_F5, ""},
        {form.cancelAction, form.cancelButton, "取消 F12", Qt::Key_F12, ""},
        {form.helpAction, form.helpButton, "說明 F1", Qt::Key_F1, ""}};
    for (const auto& [action, button, caption, key, hint] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
        QCOMPARE(button->toolTip(), hint);
    }
    const QList<QWidget*> order{form.description,         form.unit,        form.price, form.quantity, form.saveButton,
                                form.selectProductButton, form.cancelButton};
    QList<QWidget*> chain;
    QWidget* w = form.description;
    do {
        if (order.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != form.description);
    QCOMPARE(chain, order);
}

// Each case fills the fields and presses F9: OK, or the message with the
// widget that has the focus afterwards.
void TestQIForm::saveChecks_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message"); // empty: closes with OK
    QTest::addColumn<QString>("focus");
    QTest::addColumn<double>("priceValue"); // read after OK
    QTest::addColumn<double>("quantityValue");

    const struct {
        const char* name;
        const char* description;
        const char* price;
        const char* quantity;
        const char* message;
        const char* focus;
        double priceValue, quantityValue;
    } cases[] = {
        {"quantity 0", "門", "10", "0", "", "", 10, 0},
        {"negative price", "折扣", "-50.5", "1", "", "", -50.5, 1},
        {"exponent and blanks", "門", " 1.5e2 ", "+2", "", "", 150, 2},
        {"full-width digits", "門", "１２．５", "３", "", "", 12.5, 3},
        {"negative quantity", "門", "10", "-1", "數量必須是正數.", "quantity", 0, 0},
        {"blanks only", " \n\t ", "10", "1", "請選擇或輸入項目.", "selectProductButton", 0, 0},
        {"description before price", "", "x", "x", "請選擇或輸入項目.", "selectProductButton", 0, 0},
        {"thousands separator", "門", "1,000", "1", "單價錯誤", "unit", 0, 0},
        {"full-width thousands separator", "門", "１，０００", "1", "單價錯誤", "unit", 0, 0},
        {"empty price", "門", "", "1", "單價錯誤", "unit", 0, 0},
        {"price too large", "門", "1e12", "1", "單價錯誤", "unit", 0, 0},
        {"infinite price", "門", "inf", "1", "單價錯誤", "unit", 0, 0},
        {"price before quantity", "門", "abc", "-1", "單價錯誤", "unit", 0, 0},
        {"quantity not a number", "門", "10", "2x", "數量錯誤", "quantity", 0, 0},
        {"quantity too large", "門", "10", "-1e13", "數量錯誤", "quantity", 0, 0},
        // The line's amount, quantity × price, must stay below 1e12 too.
        {"amount too large", "面漆", "28500.03", "999999999999", "數量錯誤", "quantity", 0, 0},
        {"amount of exactly 1e12", "門", "1000000", "1000000", "數量錯誤", "quantity", 0, 0},
        {"negative amount too large", "折扣", "-500000", "2000000", "數量錯誤", "quantity", 0, 0},
        {"amount just below 1e12", "門", "999999.99", "1000000", "", "", 999999.99, 1000000},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.description) << QString::fromUtf8(c.price)
                              << QString::fromUtf8(c.quantity) << QString::fromUtf8(c.message)
                              << QString::fromUtf8(c.focus) << c.priceValue << c.quantityValue;
    // Each full-width digit, as a Chinese input method types it, reads as its
    // digit in the price (d．d) and the quantity (d).
    for (int d = 0; d <= 9; ++d) {
        const QString digit(QChar(0xFF10 + d));
        QTest::addRow("full-width %d", d) << QStringLiteral("門") << digit + QChar(0xFF0E) + digit << digit << QString()
                                          << QString() << d + d / 10.0 << double(d);
    }
}

void TestQIForm::saveChecks() {
    QFETCH(QString, description);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(double, priceValue);
    QFETCH(double, quantityValue);

    TQIForm form;
    ModalScript script;
    if (!message.isEmpty())
        script.expect<TYesNoForm>([message](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), message);
            pressKey(f, Qt::Key_Escape);
        });
    form.description->setPlainText(description);
    form.price->setText(price);
    form.quantity->setText(quantity);
    showAsModal(form);
    form.unit->setFocus(); // where the user happens to be
    pressKey(form, Qt::Key_F9);
    QVERIFY(script.verifyDone());
    if (message.isEmpty()) {
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const QuotationItem line = form.line();
        QCOMPARE(line.price, priceValue);
        QCOMPARE(line.quantity, quantityValue);
        QCOMPARE(line.description, description);
        return;
    }
    QVERIFY(form.isVisible());
    const QHash<QString, QWidget*> widgets{
        {"quantity", form.quantity}, {"unit", form.unit}, {"selectProductButton", form.selectProductButton}};
    QCOMPARE(form.focusWidget(), widgets.value(focus));
    if (focus == QLatin1String("quantity"))
        QCOMPARE(form.quantity->selectedText(), quantity);
    // The texts stay as the user typed them.
    QCOMPARE(form.price->text(), price);
    QCOMPARE(form.quantity->text(), quantity);
    form.reject();
}

void TestQIForm::chooseProductWithF5() {
    TProductListForm list;
    list.actionPanel->hide();
    TQIForm form;
    form.productList = &list;
    showAsModal(form);
    form.quantity->setText(QStringLiteral("7"));

    // A product without a price: the price is given next.
    {
        ModalScript script;
        chooseProduct(script, fixture.labour);
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(form.description->toPlainText(), QStringLiteral("人工"));
    QCOMPARE(form.unit->text(), QStringLiteral("工"));
    QCOMPARE(form.price->text(), QStringLiteral("0"));
    QCOMPARE(form.quantity->text(), QStringLiteral("1"));
    QCOMPARE(form.focusWidget(), form.price);
    QCOMPARE(form.price->selectedText(), QStringLiteral("0"));
    QVERIFY(!mainDatabase.inTransaction()); // the choice's read is committed

    // A priced product: the quantity is given next.
    form.quantity->setText(QStringLiteral("7"));
    {
        ModalScript script;
        chooseProduct(script, fixture.screws);
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(form.description->toPlainText(), QStringLiteral("螺絲"));
    QCOMPARE(form.unit->text(), QStringLiteral("個"));
    QCOMPARE(form.price->text(), QStringLiteral("12.3"));
    QCOMPARE(form.quantity->text(), QStringLiteral("1"));
    QCOMPARE(form.focusWidget(), form.quantity);
    QCOMPARE(form.quantity->selectedText(), QStringLiteral("1"));

    // Cancel in the list changes nothing.
    form.unit->setText(QStringLiteral("打"));
    {
        ModalScript script;
        script.expectKey<TProductListForm>(Qt::Key_F12);
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(form.description->toPlainText(), QStringLiteral("螺絲"));
    QCOMPARE(form.unit->text(), QStringLiteral("打"));

    // Filled before it is shown, the dialog keeps its quantity.
    TQIForm hidden;
    hidden.quantity->setText(QStringLiteral("4"));
    QVERIFY(hidden.fillFromProduct(fixture.paint));
    QCOMPARE(hidden.price->text(), QStringLiteral("12.5"));
    QCOMPARE(hidden.quantity->text(), QStringLiteral("4"));
    form.reject();
}

void TestQIForm::focusOnShow() {
    TQIForm empty;
    showAsModal(empty);
    QCOMPARE(QApplication::focusWidget(), empty.description);
    empty.reject();

    TQIForm prefilled;
    prefilled.description->setPlainText(QStringLiteral("門"));
    prefilled.quantity->setText(QStringLiteral("2.5"));
    showAsModal(prefilled);
    QCOMPARE(QApplication::focusWidget(), prefilled.quantity);
    QCOMPARE(prefilled.quantity->selectedText(), QStringLiteral("2.5"));
    prefilled.reject();
}

void TestQIForm::keys() {
    TQIForm form;
    showAsModal(form);
    form.description->setFocus();
    pressKey(*form.description, Qt::Key_Return);
    QCOMPARE(form.description->toPlainText(), QStringLiteral("\n")); // a line break, not a move
    form.unit->setFocus();
    pressKey(*form.unit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.price);
    pressKey(*form.price, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), form.quantity);
    pressKey(*form.quantity, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), form.price);
    form.quantity->setFocus();
    pressKey(*form.quantity, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.saveButton);
    QVERIFY(form.isVisible()); // Enter saves nothing by itself
    form.reject();
}

void TestQIForm::priceTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("general");  // as a chosen product's price fills the field
    QTest::addColumn<QString>("quantity"); // as the editor's change action fills the quantity

    QTest::newRow("12.3") << 12.3 << "12.3"
                          << "12.30";
    QTest::newRow("12.5") << 12.5 << "12.5"
                          << "12.50";
    QTest::newRow("narrowed by an earlier version") << double(12.3f) << "12.3"
                                                    << "12.3";
    QTest::newRow("whole") << 1000000.0 << "1000000"
                           << "1000000";
    QTest::newRow("three decimals") << 0.125 << "0.125"
                                    << "0.125";
    QTest::newRow("negative") << -7.25 << "-7.25"
                              << "-7.25";
    QTest::newRow("cents above 2^17") << 123456.78 << "123456.78"
                                      << "123456.78";
    QTest::newRow("zero") << 0.0 << "0"
                          << "0";
}

void TestQIForm::priceTexts() {
    QFETCH(double, value);
    QFETCH(QString, general);
    QFETCH(QString, quantity);
    QCOMPARE(generalNumberText(value), general);
    QCOMPARE(quantityEditText(value), quantity);
    // The texts read back to the value (to the typed one for a narrowed price).
    double back = 0;
    QVERIFY(readNumber(quantityEditText(value), back));
    QCOMPARE(float(back), float(value));
}

// F1 from a field opens the dialog's own page of the start folder's help,
// when that page is there; the page ships with the program.
void TestQIForm::help() {
    ScopedShell shell;
    TQIForm form;
    showAsModal(form);
    form.quantity->setFocus();
    pressKey(form, Qt::Key_F1);
    QVERIFY(shell->opened.isEmpty());
    QVERIFY(QDir(fixture.dir->path()).mkdir(QStringLiteral("help")));
    QFile page(fixture.dir->filePath(QStringLiteral("help/qiform.htm")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    pressKey(form, Qt::Key_F1);
    QCOMPARE(shell->opened, QStringList{page.fileName()});
    QVERIFY(form.isVisible());
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/qiform.htm")));
    form.reject();
}

// A description typed, or pasted from another program, with Windows (CR LF)
// or old Mac (CR) line breaks is stored with CR LF pairs only, as every
// other text of several lines.
void TestQIForm::lineBreaksAsStored_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("LF") << "第一行\n第二行"
                        << "第一行\r\n第二行";
    QTest::newRow("CR LF") << "第一行\r\n第二行"
                           << "第一行\r\n第二行";
    QTest::newRow("lone CR") << "第一行\r第二行\r"
                             << "第一行\r\n第二行\r\n";
    QTest::newRow("mixed, blank line") << "甲\r\n\r乙\n丙"
                                       << "甲\r\n\r\n乙\r\n丙";
}

void TestQIForm::lineBreaksAsStored() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    for (const bool pasted : {false, true}) {
        TQIForm form;
        showAsModal(form);
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            form.description->setFocus();
            form.description->paste();
        } else {
            form.description->setPlainText(typed);
        }
        pressKey(form, Qt::Key_F9);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.line().description, stored);
    }
}

QTEST_MAIN(TestQIForm)
#include "tst_qiform.moc"
