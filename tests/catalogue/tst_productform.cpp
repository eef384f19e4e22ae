// The product editor on a real data file: the save checks, loading and
// storing a product, keys, and the category and unit maintenance with its
// commits and roll backs, driven through the modal seam.
#include "catalogue/categoryform.h"
#include "catalogue/productform.h"
#include "core/db/schema.h"
#include "gui/dialogs.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

const QString seededCategories = QStringLiteral("木料:1,五金:2,油漆:3");
const QString seededUnits = QStringLiteral("個:1,米:2,箱:3");

// A lookup table as "name:position,..." in listing order.
template <class T> QString tableText() {
    zelvoCursor<T> cursor;
    const int n = cursor.select(QStringLiteral("order by position, oid"));
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        parts << QStringLiteral("%1:%2").arg(cursor->name).arg(cursor->position);
    }
    return parts.join(QLatin1Char(','));
}

// A change of another table, left pending, to see what a commit or roll back
// of the editor takes with it.
void insertPendingMarker() {
    CustomerCategory marker;
    marker.name = QStringLiteral("記號");
    marker.position = 1;
    insert(marker);
}

bool markerPresent() {
    return oidOf<CustomerCategory>(QStringLiteral("記號")) != 0;
}

template <class T> void removeAll() {
    zelvoCursor<T> cursor(dbCursorForUpdate);
    cursor.select();
    cursor.removeAllSelected();
    mainDatabase.commit();
}

// --- script steps ---

// Checks the rows offered, moves row `from` to the top, closes with `key`.
void expectOrdering(ModalScript& script, const QStringList& offered, int from, int key) {
    script.expect<TCategoryForm>([offered, from, key](TCategoryForm& f) {
        QCOMPARE(f.orderedNames(), offered);
        f.grid->selectRow(from + 1);
        for (int i = 0; i < from; ++i)
            f.moveUp->click();
        pressKey(f, key);
    });
}

} // namespace

class TestProductForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void keys();
    void helpPage();
    void saveChecks_data();
    void saveChecks();
    void loadAndStore();
    void maintenanceTransactions_data();
    void maintenanceTransactions();
    void renameProposals_data();
    void renameProposals();
    void namesCompareExactly();
    void nothingSelectedOrTooFew();
    void reorderThenActOnShownRecord();
    void reorderRenumbersFromOne();
    void rollbackBringsListsBackToTables();

private:
    // Every entry of both lists shows the name of the record it carries, in
    // the tables' position order.
    void verifyListsAgree(const TProductForm& form);

    std::unique_ptr<TestDataFile> data_;
    oid_t board_ = 0; // the product "木板", using 木料 and 個
};

void TestProductForm::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
    int position = 1;
    for (const char* name : {"木料", "五金", "油漆"})
        insert(ProductCategory{QString::fromUtf8(name), position++});
    position = 1;
    for (const char* name : {"個", "米", "箱"})
        insert(Unit{QString::fromUtf8(name), position++});
    Product board;
    board.name = QStringLiteral("木板");
    board.price = 30;
    board.category = dbReference<ProductCategory>(oidOf<ProductCategory>(QStringLiteral("木料")));
    board.unit = dbReference<Unit>(oidOf<Unit>(QStringLiteral("個")));
    board.position = 1;
    board_ = insert(board).getOid();
    mainDatabase.commit();
}

void TestProductForm::cleanup() {
    data_.reset();
}

void TestProductForm::verifyListsAgree(const TProductForm& form) {
    const auto check = [](const QComboBox& list, auto cursor) {
        const int n = cursor.select(QStringLiteral("order by position, oid"));
        QCOMPARE(list.count(), n);
        for (int i = 0; i < n; ++i) {
            cursor.moveToIndex(i);
            QCOMPARE(list.itemText(i), cursor->name);
            QCOMPARE(list.itemData(i).toLongLong(), cursor.currentId().getOid());
        }
    };
    check(*form.category, zelvoCursor<ProductCategory>());
    check(*form.unit, zelvoCursor<Unit>());
}

void TestProductForm::windowLayout() {
    TProductForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("項目表格"));
    QCOMPARE(form.categoryLabel->text(), QStringLiteral("類別:"));
    QCOMPARE(form.unitLabel->text(), QStringLiteral("單位:"));
    QCOMPARE(form.priceLabel->text(), QStringLiteral("單價:"));
    QCOMPARE(form.nameLabel->text(), QStringLiteral("項目摘要:"));
    QCOMPARE(form.saveButton->text(), QStringLiteral("儲存 F9"));
    QCOMPARE(form.saveAction->toolTip(), QStringLiteral("儲存資料"));
    QCOMPARE(form.uCancel->text(), QStringLiteral("取消 F12"));
    QCOMPARE(form.helpButton->text(), QStringLiteral("說明 F1"));
    QCOMPARE(form.helpButton->focusPolicy(), Qt::NoFocus);
    const QList<std::pair<QPushButton*, const char*>> buttons{
        {form.addCat, "加入類別"},   {form.deleteCat, "刪除類別"}, {form.editCat, "更改類別"},
        {form.catPos, "類別位置"},   {form.addUnit, "加入單位"},   {form.deleteUnit, "刪除單位"},
        {form.editUnit, "更改單位"}, {form.unitPos, "單位位置"}};
    for (const auto& [button, caption] : buttons)
        QCOMPARE(button->text(), QString::fromUtf8(caption));
    QCOMPARE(form.editCat->toolTip(), QStringLiteral("更改此貨品"));
    QCOMPARE(form.editUnit->toolTip(), QStringLiteral("更改此貨品"));
    QVERIFY(!form.category->isEditable());
    QVERIFY(!form.unit->isEditable());

    // Both lists in position order, first entries selected, price "0".
    QCOMPARE(entries(*form.category), QStringLiteral("木料,五金,油漆"));
    QCOMPARE(entries(*form.unit), QStringLiteral("個,米,箱"));
    QCOMPARE(form.category->currentIndex(), 0);
    QCOMPARE(form.unit->currentIndex(), 0);
    QCOMPARE(form.price->text(), QStringLiteral("0"));
    QVERIFY(form.name->toPlainText().isEmpty());
    QVERIFY(!form.categoriesChanged);
}

void TestProductForm::keys() {
    ModalScript script;
    TProductForm form;
    showAsModal(form);

    // Tab order, without the help button.
    const QList<QWidget*> order{form.category,   form.unit,     form.price,     form.name,    form.saveButton,
                                form.uCancel,    form.addCat,   form.deleteCat, form.editCat, form.addUnit,
                                form.deleteUnit, form.editUnit, form.catPos,    form.unitPos, form.category};
    form.category->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        pressKey(*form.focusWidget(), Qt::Key_Tab);
        QCOMPARE(form.focusWidget(), order[i]);
    }

    // No button is the dialog's default: Enter in a field presses none.
    // Enter on a focused button presses that button, as Space does.
    for (const QPushButton* b : form.findChildren<QPushButton*>())
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
    expectInfo(script, QStringLiteral("請輸入項目"));
    form.saveButton->setFocus();
    pressKey(*form.saveButton, Qt::Key_Return);
    expectInput(script, QStringLiteral("請輸入類別名稱:"), QString());
    form.addCat->setFocus();
    pressKey(*form.addCat, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(script.verifyDone());
    QVERIFY(form.isVisible());

    // Enter moves on from the drop-down lists and the price...
    form.category->setFocus();
    pressKey(*form.category, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.unit);
    pressKey(*form.unit, Qt::Key_Enter);
    QCOMPARE(form.focusWidget(), form.price);
    pressKey(*form.price, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.name);
    // ...and starts a new line in the description; the window stays open.
    QTest::keyClicks(form.name, QStringLiteral("ab"));
    pressKey(*form.name, Qt::Key_Return);
    QTest::keyClicks(form.name, QStringLiteral("cd"));
    QCOMPARE(form.name->toPlainText(), QStringLiteral("ab\ncd"));
    QVERIFY(form.isVisible());

    // F9 saves (all checks pass), F12 cancels.
    pressKey(*form.name, Qt::Key_F9);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));

    TProductForm other;
    showAsModal(other);
    pressKey(other, Qt::Key_F12);
    QVERIFY(!other.isVisible());
    QCOMPARE(other.result(), int(QDialog::Rejected));
}

void TestProductForm::helpPage() {
    ScopedShell shellSeam;
    TProductForm form;
    showAsModal(form);
    pressKey(form, Qt::Key_F1); // no page: nothing opens
    QVERIFY(shellSeam->opened.isEmpty());

    QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("help")));
    const QString page = data_->filePath(QStringLiteral("help/item.htm"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    pressKey(form, Qt::Key_F1);
    QCOMPARE(shellSeam->opened, QStringList{page});
    QVERIFY(form.isVisible());

    // The page the program ships.
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/item.htm")));
}

void TestProductForm::saveChecks_data() {
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<bool>("withCategories");
    QTest::addColumn<bool>("withUnits");
    QTest::addColumn<QString>("priceText");
    QTest::addColumn<QString>("message"); // empty: the window closes with OK
    QTest::addColumn<QString>("focus");   // the control focused after the message
    QTest::addColumn<double>("storedPrice");

    const QString ok = QStringLiteral("水泥");
    QTest::newRow("blank name") << " \t\n \n\t" << true << true << "1"
                                << "請輸入項目"
                                << "name" << 0.;
    QTest::newRow("blank name first") << " " << false << false << "x"
                                      << "請輸入項目"
                                      << "name" << 0.;
    QTest::newRow("no category") << ok << false << true << "1"
                                 << "請選擇類別"
                                 << "addCat" << 0.;
    QTest::newRow("no category first") << ok << false << false << ""
                                       << "請選擇類別"
                                       << "addCat" << 0.;
    QTest::newRow("no unit") << ok << true << false << "1"
                             << "單位錯誤."
                             << "addUnit" << 0.;
    QTest::newRow("no unit first") << ok << true << false << "abc"
                                   << "單位錯誤."
                                   << "addUnit" << 0.;
    QTest::newRow("empty price") << ok << true << true << ""
                                 << "價格錯誤."
                                 << "price" << 0.;
    QTest::newRow("letters") << ok << true << true << "abc"
                             << "價格錯誤."
                             << "price" << 0.;
    QTest::newRow("thousands separator") << ok << true << true << "1,000"
                                         << "價格錯誤."
                                         << "price" << 0.;
    QTest::newRow("trailing letters") << ok << true << true << "12x"
                                      << "價格錯誤."
                                      << "price" << 0.;
    // A price is below a million million: larger ones were shown as "NAN".
    for (const char* huge : {"1e20", "1e39", "1e400", "1000000000000", "-1e12"})
        QTest::newRow(huge) << ok << true << true << huge << "價格錯誤."
                            << "price" << 0.;
    // What a Chinese input method types.
    QTest::newRow("full-width price") << ok << true << true << "\u3000１２３．５ "
                                      << ""
                                      << "" << 123.5;
    QTest::newRow("full-width blank name") << "\u3000\n\u3000" << true << true << "1"
                                           << "請輸入項目"
                                           << "name" << 0.;
    QTest::newRow("largest price") << ok << true << true << "999999999999.99"
                                   << ""
                                   << "" << 999999999999.99;
    QTest::newRow("leading blanks kept") << "  水泥\n  批盪 " << true << true << "12.5"
                                         << ""
                                         << "" << 12.5;
    QTest::newRow("sign and exponent") << ok << true << true << " -1.5e2 "
                                       << ""
                                       << "" << -150.;
    QTest::newRow("bare fraction") << ok << true << true << ".25"
                                   << ""
                                   << "" << 0.25;
}

void TestProductForm::saveChecks() {
    QFETCH(QString, nameText);
    QFETCH(bool, withCategories);
    QFETCH(bool, withUnits);
    QFETCH(QString, priceText);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(double, storedPrice);

    if (!withCategories)
        removeAll<ProductCategory>();
    if (!withUnits)
        removeAll<Unit>();

    ModalScript script;
    TProductForm form;
    showAsModal(form);
    form.name->setPlainText(nameText);
    form.price->setText(priceText);
    form.uCancel->setFocus();
    if (!message.isEmpty())
        expectInfo(script, message);
    pressKey(form, Qt::Key_F9);
    QVERIFY(script.verifyDone());

    if (!message.isEmpty()) {
        QVERIFY(form.isVisible());
        const QMap<QString, QWidget*> controls{
            {"name", form.name}, {"addCat", form.addCat}, {"addUnit", form.addUnit}, {"price", form.price}};
        QCOMPARE(form.focusWidget(), controls.value(focus));
        // The entered values stay.
        QCOMPARE(form.name->toPlainText(), nameText);
        QCOMPARE(form.price->text(), priceText);
        return;
    }

    // Closed with OK: the caller stores the record as the editor fills it.
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    Product product;
    product.position = 7;
    QVERIFY(form.storeProduct(product));
    const oid_t id = insert(product).getOid();
    mainDatabase.commit();

    dbCursor<Product> stored;
    stored.at(dbReference<Product>(id));
    QString expectedName = nameText;
    expectedName.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QCOMPARE(stored->name, expectedName); // untrimmed, CR LF line breaks
    QCOMPARE(stored->price, storedPrice);
    QCOMPARE(stored->category.getOid(), oidOf<ProductCategory>(QStringLiteral("木料")));
    QCOMPARE(stored->unit.getOid(), oidOf<Unit>(QStringLiteral("個")));
    QCOMPARE(stored->position, 7); // the caller's
}

void TestProductForm::loadAndStore() {
    Product product;
    product.name = QStringLiteral("第一行\r\n第二行");
    product.price = 12.5;
    product.category = dbReference<ProductCategory>(oidOf<ProductCategory>(QStringLiteral("油漆")));
    product.unit = dbReference<Unit>(oidOf<Unit>(QStringLiteral("箱")));
    product.position = 4;

    TProductForm form;
    form.loadProduct(product);
    QCOMPARE(form.category->currentText(), QStringLiteral("油漆"));
    QCOMPARE(form.unit->currentText(), QStringLiteral("箱"));
    QCOMPARE(form.name->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(form.price->text(), QStringLiteral("12.50"));

    Product copy;
    QVERIFY(form.storeProduct(copy));
    QCOMPARE(copy.name, product.name);
    QCOMPARE(copy.price, product.price);
    QCOMPARE(copy.category, product.category);
    QCOMPARE(copy.unit, product.unit);

    // Prices show every decimal they have, at least two, and no thousands
    // separators; one narrowed to single precision by an earlier version
    // shows as it was typed.
    const QList<std::pair<double, QString>> shown{
        {1234.567, "1234.567"}, {0.125, "0.125"}, {150000.01, "150000.01"}, {-3, "-3.00"}, {double(12.3f), "12.30"}};
    for (const auto& [value, text] : shown) {
        product.price = value;
        form.loadProduct(product);
        QCOMPARE(form.price->text(), text);
        // Saved with only the description changed, the price stays to the bit.
        form.name->setPlainText(QStringLiteral("另一個說明"));
        Product saved;
        QVERIFY(form.storeProduct(saved));
        QVERIFY2(saved.price == value, qPrintable(text));
    }
    // A price the user changed is stored as typed.
    form.price->setText(QStringLiteral("12.3"));
    Product changed;
    QVERIFY(form.storeProduct(changed));
    QCOMPARE(changed.price, 12.3);

    // A reference to a removed record leaves that list's selection as it was.
    Product orphan = product;
    orphan.category = dbReference<ProductCategory>(9999);
    orphan.unit = dbReference<Unit>(oidOf<Unit>(QStringLiteral("米")));
    TProductForm fresh;
    fresh.loadProduct(orphan);
    QCOMPARE(fresh.category->currentText(), QStringLiteral("木料"));
    QCOMPARE(fresh.unit->currentText(), QStringLiteral("米"));
}

// Each case starts with 油漆 and 米 selected and a pending change in the
// file, runs its steps, answering the dialogs they open, then checks the
// tables, the selection and the pending change, before and after the roll
// back that the product list does after Cancel.
//   pickCat NAME / pickUnit NAME   select that entry
//   input PROMPT|OLD|NEW           the next input dialog asks PROMPT proposing OLD; NEW is entered
//   info TEXT                      the next message is TEXT
//   yes Q / no Q                   the next question is Q, answered Yes / No
//   orderCat KEY / orderUnit KEY   the ordering dialog: the last row moved up, closed with F8 or F12
//   click BUTTON                   addCat, editCat, deleteCat, catPos, addUnit, editUnit, deleteUnit or unitPos
void TestProductForm::maintenanceTransactions_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("categoriesAfter");
    QTest::addColumn<QString>("unitsAfter");
    QTest::addColumn<QString>("selectedAfter"); // "category/unit" as shown
    QTest::addColumn<bool>("markerAfter");
    QTest::addColumn<QString>("categoriesRolledBack");
    QTest::addColumn<QString>("unitsRolledBack");
    QTest::addColumn<bool>("markerRolledBack");
    QTest::addColumn<bool>("categoriesChanged");

    const QString c = seededCategories;
    const QString u = seededUnits;
    // Committed: survives the roll back, and takes the pending marker with it.
    QTest::newRow("add category") << QStringList{"input 請輸入類別名稱:||石材", "click addCat"} << c + ",石材:4" << u
                                  << "石材/米" << true << c + ",石材:4" << u << true << true;
    // Refused: rolled back at once, the marker with it.
    QTest::newRow("add category taken") << QStringList{"input 請輸入類別名稱:||五金", "info 類別名稱已存在.",
                                                       "click addCat"}
                                        << c << u << "油漆/米" << false << c << u << false << false;
    // Pending: gone after the roll back.
    QTest::newRow("rename category") << QStringList{"pickCat 五金", "input 請輸入類別:|五金|金屬", "click editCat"}
                                     << "木料:1,金屬:2,油漆:3" << u << "金屬/米" << true << c << u << false << true;
    QTest::newRow("delete category") << QStringList{"yes 刪除這個類別?", "click deleteCat"} << "木料:1,五金:2" << u
                                     << "木料/米" << true << c << u << false << true;
    QTest::newRow("delete category declined") << QStringList{"no 刪除這個類別?", "click deleteCat"} << c << u
                                              << "油漆/米" << true << c << u << false << false;
    // Refused without a roll back: the marker is still pending.
    QTest::newRow("delete category in use")
        << QStringList{"pickCat 木料", "yes 刪除這個類別?", "info 還有項目使用這類別, 不能刪除.", "click deleteCat"}
        << c << u << "木料/米" << true << c << u << false << false;
    // The category shown stays selected in its new place.
    QTest::newRow("reorder categories") << QStringList{"orderCat F8", "click catPos"} << "油漆:1,木料:2,五金:3" << u
                                        << "油漆/米" << true << "油漆:1,木料:2,五金:3" << u << true << true;
    QTest::newRow("reorder categories cancelled")
        << QStringList{"orderCat F12", "click catPos"} << c << u << "油漆/米" << true << c << u << true << true;
    QTest::newRow("add unit") << QStringList{"input 請輸入新單位:||包", "click addUnit"} << c << u + ",包:4"
                              << "油漆/包" << true << c << u << false << false;
    QTest::newRow("add unit taken") << QStringList{"input 請輸入新單位:||米", "info 單位已存在.", "click addUnit"} << c
                                    << u << "油漆/米" << false << c << u << false << false;
    QTest::newRow("rename unit") << QStringList{"input 請輸入單位:|米|公尺", "click editUnit"} << c
                                 << "個:1,公尺:2,箱:3"
                                 << "油漆/公尺" << true << c << u << false << false;
    QTest::newRow("delete unit") << QStringList{"pickUnit 箱", "yes 刪除這個單位?", "info 單位'箱'己被刪除.",
                                                "click deleteUnit"}
                                 << c << "個:1,米:2"
                                 << "油漆/個" << true << c << u << false << false;
    // Refused with a roll back: the marker is gone at once.
    QTest::newRow("delete unit in use") << QStringList{"pickUnit 個", "yes 刪除這個單位?",
                                                       "info 有項目用這個單位, 所以不能刪除.", "click deleteUnit"}
                                        << c << u << "油漆/個" << false << c << u << false << false;
    QTest::newRow("reorder units") << QStringList{"orderUnit F8", "click unitPos"} << c << "箱:1,個:2,米:3"
                                   << "油漆/米" << true << c << "箱:1,個:2,米:3" << true << false;
    QTest::newRow("reorder units cancelled")
        << QStringList{"orderUnit F12", "click unitPos"} << c << u << "油漆/米" << true << c << u << true << false;
}

void TestProductForm::maintenanceTransactions() {
    QFETCH(QStringList, steps);
    QFETCH(QString, categoriesAfter);
    QFETCH(QString, unitsAfter);
    QFETCH(QString, selectedAfter);
    QFETCH(bool, markerAfter);
    QFETCH(QString, categoriesRolledBack);
    QFETCH(QString, unitsRolledBack);
    QFETCH(bool, markerRolledBack);
    QFETCH(bool, categoriesChanged);

    ModalScript script;
    TProductForm form;
    showAsModal(form);
    // The user's selection before the action: the last category, the middle unit.
    selectEntry(*form.category, QStringLiteral("油漆"));
    selectEntry(*form.unit, QStringLiteral("米"));
    insertPendingMarker();

    const QStringList categories{"木料", "五金", "油漆"};
    const QStringList units{"個", "米", "箱"};
    const QHash<QString, QPushButton*> buttons{{"addCat", form.addCat},         {"editCat", form.editCat},
                                               {"deleteCat", form.deleteCat},   {"catPos", form.catPos},
                                               {"addUnit", form.addUnit},       {"editUnit", form.editUnit},
                                               {"deleteUnit", form.deleteUnit}, {"unitPos", form.unitPos}};
    QPushButton* button = nullptr;
    for (const QString& step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == "pickCat")
            selectEntry(*form.category, rest);
        else if (verb == "pickUnit")
            selectEntry(*form.unit, rest);
        else if (verb == "input")
            expectInput(script, rest.section('|', 0, 0), rest.section('|', 1, 1), rest.section('|', 2, 2));
        else if (verb == "info")
            expectInfo(script, rest);
        else if (verb == "yes" || verb == "no")
            expectQuestion(script, rest, verb == "yes");
        else if (verb == "orderCat" || verb == "orderUnit")
            expectOrdering(script, verb == "orderCat" ? categories : units, 2, rest == "F8" ? Qt::Key_F8 : Qt::Key_F12);
        else if (verb == "click")
            button = buttons.value(rest);
        else
            QFAIL(qPrintable("unknown step: " + step));
    }
    QVERIFY(button);
    button->click();
    QVERIFY(script.verifyDone());

    QCOMPARE(tableText<ProductCategory>(), categoriesAfter);
    QCOMPARE(tableText<Unit>(), unitsAfter);
    QCOMPARE(form.category->currentText() + "/" + form.unit->currentText(), selectedAfter);
    QCOMPARE(markerPresent(), markerAfter);
    QCOMPARE(form.categoriesChanged, categoriesChanged);
    verifyListsAgree(form);

    mainDatabase.rollback();
    QCOMPARE(tableText<ProductCategory>(), categoriesRolledBack);
    QCOMPARE(tableText<Unit>(), unitsRolledBack);
    QCOMPARE(markerPresent(), markerRolledBack);
}

void TestProductForm::renameProposals_data() {
    QTest::addColumn<bool>("units");
    QTest::newRow("category") << false;
    QTest::newRow("unit") << true;
}

void TestProductForm::renameProposals() {
    QFETCH(bool, units);
    const QString prompt = units ? "請輸入單位:" : "請輸入類別:";
    const QString taken = units ? "這單位已存在." : "這類別已存在.";
    const QString first = units ? "個" : "木料";
    const QString other = units ? "米" : "五金";
    QComboBox* TProductForm::*list = units ? &TProductForm::unit : &TProductForm::category;
    QPushButton* TProductForm::*edit = units ? &TProductForm::editUnit : &TProductForm::editCat;
    const auto table = [units] { return units ? tableText<Unit>() : tableText<ProductCategory>(); };
    const QString before = table();

    ModalScript script;
    TProductForm form;
    showAsModal(form);

    // Its own name again: accepted without the uniqueness check.
    expectInput(script, prompt, first, first);
    (form.*edit)->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(table(), before);

    // Another entry's name: refused, then proposed again as typed; Cancel
    // there leaves everything as it was.
    expectInput(script, prompt, first, other);
    expectInfo(script, taken);
    expectInput(script, prompt, other, QString());
    (form.*edit)->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(table(), before);
    QCOMPARE((form.*list)->currentText(), first);

    // Refused twice, then a free name: the record shown is renamed in place.
    const oid_t id = (form.*list)->currentData().toLongLong();
    expectInput(script, prompt, first, other);
    expectInfo(script, taken);
    expectInput(script, prompt, other, other);
    expectInfo(script, taken);
    expectInput(script, prompt, other, " " + other + " ");
    (form.*edit)->click();
    QVERIFY(script.verifyDone());
    QCOMPARE((form.*list)->currentText(), " " + other + " ");
    QCOMPARE((form.*list)->currentIndex(), 0);
    if (units)
        QCOMPARE(oidOf<Unit>(" " + other + " "), id);
    else
        QCOMPARE(oidOf<ProductCategory>(" " + other + " "), id);
    verifyListsAgree(form);
}

void TestProductForm::namesCompareExactly() {
    ModalScript script;
    TProductForm form;
    // Quotes, percent signs, underscores and blanks are ordinary characters.
    const QStringList names{"O'Neil", "五%", "五_", " 五金", "五金 ", "it''s", "\\"};
    for (const QString& n : names) {
        expectInput(script, "請輸入類別名稱:", "", n);
        form.addCat->click();
        expectInput(script, "請輸入新單位:", "", n);
        form.addUnit->click();
    }
    QVERIFY(script.verifyDone());
    QCOMPARE(tableText<ProductCategory>(), seededCategories + ",O'Neil:4,五%:5,五_:6, 五金:7,五金 :8,it''s:9,\\:10");
    QCOMPARE(tableText<Unit>(), seededUnits + ",O'Neil:4,五%:5,五_:6, 五金:7,五金 :8,it''s:9,\\:10");

    // The same text again is taken.
    expectInput(script, "請輸入類別名稱:", "", "O'Neil");
    expectInfo(script, "類別名稱已存在.");
    form.addCat->click();
    QVERIFY(script.verifyDone());
    // Each category add committed the unit adds before it; the refusal rolled
    // back only the last unit add, still pending.
    QCOMPARE(tableText<Unit>(), seededUnits + ",O'Neil:4,五%:5,五_:6, 五金:7,五金 :8,it''s:9");
    QCOMPARE(tableText<ProductCategory>(), seededCategories + ",O'Neil:4,五%:5,五_:6, 五金:7,五金 :8,it''s:9,\\:10");
    verifyListsAgree(form);
}

void TestProductForm::nothingSelectedOrTooFew() {
    removeAll<Product>();
    removeAll<ProductCategory>();
    removeAll<Unit>();
    ModalScript script;
    TProductForm form;
    QCOMPARE(form.category->currentIndex(), -1);
    QCOMPARE(form.unit->currentIndex(), -1);

    expectInfo(script, "請先選擇要更改的類別.");
    expectInfo(script, "請先選擇要刪除的類別.");
    expectInfo(script, "請先選擇要更改的單位.");
    expectInfo(script, "請先選擇要刪除的單位.");
    form.editCat->click();
    form.deleteCat->click();
    form.editUnit->click();
    form.deleteUnit->click();
    // No entries, then one: the position buttons open nothing.
    form.catPos->click();
    form.unitPos->click();
    expectInput(script, "請輸入類別名稱:", "", "木料");
    expectInput(script, "請輸入新單位:", "", "個");
    form.addCat->click();
    form.addUnit->click();
    form.catPos->click();
    form.unitPos->click();
    QVERIFY(script.verifyDone());

    // The first entries get position 1 and are selected.
    QCOMPARE(tableText<ProductCategory>(), QStringLiteral("木料:1"));
    QCOMPARE(tableText<Unit>(), QStringLiteral("個:1"));
    QCOMPARE(form.category->currentText(), QStringLiteral("木料"));
    QCOMPARE(form.unit->currentText(), QStringLiteral("個"));

    // The last category deleted: nothing left to select.
    expectQuestion(script, "刪除這個類別?", true);
    form.deleteCat->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(form.category->count(), 0);
    QCOMPARE(form.category->currentIndex(), -1);
}

void TestProductForm::reorderThenActOnShownRecord() {
    const oid_t wood = oidOf<ProductCategory>("木料");
    const oid_t paint = oidOf<ProductCategory>("油漆");

    ModalScript script;
    TProductForm form;
    showAsModal(form);

    // Cancel in the dialog: list and selection stay.
    selectEntry(*form.category, "五金");
    expectOrdering(script, {"木料", "五金", "油漆"}, 2, Qt::Key_Escape);
    form.catPos->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(entries(*form.category), QStringLiteral("木料,五金,油漆"));
    QCOMPARE(form.category->currentText(), QStringLiteral("五金"));

    // OK: the new order, the category shown still selected in its new place.
    expectOrdering(script, {"木料", "五金", "油漆"}, 2, Qt::Key_F8);
    form.catPos->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(entries(*form.category), QStringLiteral("油漆,木料,五金"));
    QCOMPARE(form.category->currentIndex(), 2);
    QCOMPARE(form.category->currentData().toLongLong(), oidOf<ProductCategory>("五金"));
    form.name->setPlainText("漆油");

    // Renaming the first entry shown renames 油漆's record.
    form.category->setCurrentIndex(0);
    expectInput(script, "請輸入類別:", "油漆", "漆料");
    form.editCat->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(oidOf<ProductCategory>("漆料"), paint);

    // Deleting the last entry shown removes 五金's record and no other.
    form.category->setCurrentIndex(2);
    QCOMPARE(form.category->currentText(), QStringLiteral("五金"));
    expectQuestion(script, "刪除這個類別?", true);
    form.deleteCat->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(tableText<ProductCategory>(), QStringLiteral("漆料:1,木料:2"));
    QCOMPARE(oidOf<ProductCategory>("木料"), wood);
    QCOMPARE(oidOf<ProductCategory>("五金"), oid_t(0));
    verifyListsAgree(form);

    // Units: after a reorder the entry shown is the record deleted.
    expectOrdering(script, {"個", "米", "箱"}, 1, Qt::Key_F8);
    form.unitPos->click();
    QCOMPARE(entries(*form.unit), QStringLiteral("米,個,箱"));
    form.unit->setCurrentIndex(2);
    expectQuestion(script, "刪除這個單位?", true);
    expectInfo(script, "單位'箱'己被刪除.");
    form.deleteUnit->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(tableText<Unit>(), QStringLiteral("米:1,個:2"));
    verifyListsAgree(form);

    // The product saved points at the records whose names are shown.
    form.category->setCurrentIndex(1);
    form.unit->setCurrentIndex(0);
    pressKey(form, Qt::Key_F9);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    Product product;
    QVERIFY(form.storeProduct(product));
    QCOMPARE(product.category.getOid(), wood);
    QCOMPARE(product.unit.getOid(), oidOf<Unit>("米"));
}

void TestProductForm::reorderRenumbersFromOne() {
    ModalScript script;
    TProductForm form;
    showAsModal(form);

    // Deleting the middle entry leaves a gap in the positions (pending).
    selectEntry(*form.category, "五金");
    expectQuestion(script, "刪除這個類別?", true);
    form.deleteCat->click();
    QCOMPARE(tableText<ProductCategory>(), QStringLiteral("木料:1,油漆:3"));

    // Cancel in the dialog: no renumbering, but the commit keeps the deletion.
    expectOrdering(script, {"木料", "油漆"}, 1, Qt::Key_F12);
    form.catPos->click();
    QVERIFY(script.verifyDone());
    mainDatabase.rollback();
    QCOMPARE(tableText<ProductCategory>(), QStringLiteral("木料:1,油漆:3"));

    // Down and back up, then OK: the same order, numbered 1 .. n and committed.
    script.expect<TCategoryForm>([](TCategoryForm& f) {
        f.grid->selectRow(1);
        f.moveDown->click();
        f.moveUp->click();
        pressKey(f, Qt::Key_F8);
    });
    form.catPos->click();
    QVERIFY(script.verifyDone());
    mainDatabase.rollback();
    QCOMPARE(tableText<ProductCategory>(), QStringLiteral("木料:1,油漆:2"));
    QCOMPARE(entries(*form.category), QStringLiteral("木料,油漆"));
    QCOMPARE(form.category->currentText(), QStringLiteral("木料"));
}

void TestProductForm::rollbackBringsListsBackToTables() {
    const oid_t metre = oidOf<Unit>("米");
    const oid_t metal = oidOf<ProductCategory>("五金");
    ModalScript script;
    TProductForm form;
    showAsModal(form);
    form.name->setPlainText("鐵線");

    // A pending unit rename is undone by a refused category add: the list
    // shows the old name again, still selected, and the product gets it.
    selectEntry(*form.unit, "米");
    expectInput(script, "請輸入單位:", "米", "公尺");
    form.editUnit->click();
    QCOMPARE(form.unit->currentText(), QStringLiteral("公尺"));
    expectInput(script, "請輸入類別名稱:", "", "木料");
    expectInfo(script, "類別名稱已存在.");
    form.addCat->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(entries(*form.unit), QStringLiteral("個,米,箱"));
    QCOMPARE(form.unit->currentText(), QStringLiteral("米"));
    verifyListsAgree(form);
    Product product;
    QVERIFY(form.storeProduct(product));
    QCOMPARE(product.unit.getOid(), metre);

    // A pending category rename is undone by the refusal to delete a unit in use.
    selectEntry(*form.category, "五金");
    expectInput(script, "請輸入類別:", "五金", "金屬");
    form.editCat->click();
    selectEntry(*form.unit, "個");
    expectQuestion(script, "刪除這個單位?", true);
    expectInfo(script, "有項目用這個單位, 所以不能刪除.");
    form.deleteUnit->click();
    QVERIFY(script.verifyDone());
    QCOMPARE(entries(*form.category), QStringLiteral("木料,五金,油漆"));
    QCOMPARE(form.category->currentText(), QStringLiteral("五金"));
    QCOMPARE(form.category->currentData().toLongLong(), metal);
    verifyListsAgree(form);

    // A selected unit whose insert is rolled back is no longer offered: the
    // list has no selection and saving asks for a unit.
    expectInput(script, "請輸入新單位:", "", "包");
    form.addUnit->click();
    QCOMPARE(form.unit->currentText(), QStringLiteral("包"));
    expectInput(script, "請輸入新單位:", "", "箱");
    expectInfo(script, "單位已存在.");
    form.addUnit->click();
    QCOMPARE(entries(*form.unit), QStringLiteral("個,米,箱"));
    QCOMPARE(form.unit->currentIndex(), -1);
    verifyListsAgree(form);
    expectInfo(script, "單位錯誤.");
    pressKey(form, Qt::Key_F9);
    QVERIFY(script.verifyDone());
    QVERIFY(form.isVisible());
    QVERIFY(!form.storeProduct(product));
}

QTEST_MAIN(TestProductForm)
#include "tst_productform.moc"
