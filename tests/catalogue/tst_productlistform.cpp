// The product list on a real data file: the search and its order, adding,
// changing, deleting and moving products through the editor, the category
// filter after the editor changed categories, selection mode and help;
// driven through the modal seam.
#include "catalogue/categoryform.h"
#include "catalogue/productform.h"
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/stores/cataloguestore.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/stringgrid.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

std::optional<Product> productNamed(const QString& name) {
    zelvoCursor<Product> cursor;
    if (cursor.select(QStringLiteral("name=?"), {name}) == 0)
        return std::nullopt;
    return cursor.record;
}

oid_t productOid(const QString& name) {
    return oidOf<Product>(name);
}

// The descriptions in the grid, top to bottom.
QString listed(const TProductListForm& form) {
    QStringList names;
    for (int row = 1; row < form.grid->rowCount(); ++row)
        names << form.grid->cells(2, row);
    return names.join(QLatin1Char('|'));
}

QStringList gridRow(const StringGrid& grid, int row) {
    QStringList cells;
    for (int c = 0; c < 5; ++c)
        cells << grid.cells(c, row);
    return cells;
}

// Every data row of the grid, and the rows a fresh read of the filter gives.
QList<QStringList> gridRows(const StringGrid& grid) {
    QList<QStringList> rows;
    for (int row = 1; row < grid.rowCount(); ++row)
        rows << gridRow(grid, row);
    return rows;
}

QList<QStringList> freshRows(const ProductFilter& filter) {
    const GridTable table = CatalogueStore().list(filter);
    QList<QStringList> rows(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            rows[row] << table.text(column, row);
    return rows;
}

// The grid row of a product; 0 when it is not listed.
int rowOf(const TProductListForm& form, oid_t product) {
    for (int row = 1; row < form.grid->rowCount(); ++row)
        if (form.grid->cells(0, row) == QString::number(product))
            return row;
    return 0;
}

// As the user chooses a filter entry: the choice runs the search.
void chooseCategory(TProductListForm& form, int index) {
    form.category->setCurrentIndex(index);
    emit form.category->activated(index);
}

void doubleClickRow(TProductListForm& form, int row) {
    const QModelIndex cell = form.grid->gridModel()->index(row - 1, 2);
    form.grid->scrollTo(cell);
    QTest::mouseDClick(form.grid->viewport(), Qt::LeftButton, {}, form.grid->visualRect(cell).center());
}

// A change of another table, left pending, to see what a commit or roll back
// of the list takes with it.
void insertPendingMarker() {
    insert(CustomerCategory{QStringLiteral("記號"), 1});
}
bool markerPresent() {
    return oidOf<CustomerCategory>(QStringLiteral("記號")) != 0;
}

// Fills the editor with a valid product and saves it.
void fillAndSave(TProductForm& f, const QString& category, const QString& unit, const QString& price,
                 const QString& description) {
    selectEntry(*f.category, category);
    selectEntry(*f.unit, unit);
    f.price->setText(price);
    f.name->setPlainText(description);
    pressKey(f, Qt::Key_F9);
}

} // namespace

class TestProductListForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void search_data();
    void search();
    void rowsAndCommit();
    void emptyList();
    void addPlacesLastInCategory();
    void cancelRollsBackEditor();
    void changeByDoubleClick();
    void largePricesKeepTheirCents_data();
    void largePricesKeepTheirCents();
    void deleteProduct_data();
    void deleteProduct();
    void deletingTheLastRowSelectsTheNewLastRow();
    void moveWithinCategory();
    void filterAfterEditor_data();
    void filterAfterEditor();
    void selectionMode();
    void keysAndHelp();

private:
    std::unique_ptr<TestDataFile> data_;
};

// Categories are created out of position order, so that the list's grouping
// (by category reference) differs from the filter's order (by position).
// Product positions are unique over the table; the highest (9) is in 五金.
void TestProductListForm::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
    const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 3});
    const auto wood = insert(ProductCategory{QStringLiteral("木料"), 1});
    const auto metal = insert(ProductCategory{QStringLiteral("五金"), 2});
    insert(ProductCategory{QStringLiteral("雜項"), 4});
    const auto piece = insert(Unit{QStringLiteral("個"), 1});
    const auto metre = insert(Unit{QStringLiteral("米"), 2});
    const auto product = [](const char* name, dbReference<ProductCategory> c, dbReference<Unit> u, double price,
                            int position) {
        Product p;
        p.name = QString::fromUtf8(name);
        p.category = c;
        p.unit = u;
        p.price = price;
        p.position = position;
        insert(p);
    };
    product("白色乳膠漆", paint, piece, 250.5, 3);
    product("50%折扣漆", paint, piece, 80, 7);
    product("500號漆", paint, piece, 90, 8);
    product("夾板", wood, piece, 120, 1);
    product("木板 2' 長", wood, metre, 1234.5, 5);
    product("A_B 螺絲", metal, piece, 0.5, 2);
    product("水泥釘", metal, piece, 3, 6);
    product("AXB 螺絲", metal, piece, 0.8, 9);
    mainDatabase.commit();
}

void TestProductListForm::cleanup() {
    data_.reset();
}

void TestProductListForm::windowLayout() {
    TProductListForm form;
    showAsModal(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("項目列表"));

    struct ActionCase {
        QAction* action;
        QPushButton* button;
        const char* caption;
        Qt::Key key;
        const char* hint;
    };
    const QList<ActionCase> actions{
        {form.insertAction, form.insertButton, "加入 F2", Qt::Key_F2, "加入資料"},
        {form.updateAction, form.updateButton, "更改 F3", Qt::Key_F3, "更改資料"},
        {form.deleteAction, form.deleteButton, "刪除 F4", Qt::Key_F4, "刪除資料"},
        {form.exportAction, form.exportButton, "輸出 F5", Qt::Key_F5, "輸出資料"},
        {form.importAction, form.importButton, "匯入 F6", Qt::Key_F6, "由試算表匯入項目"},
        {form.printAction, form.printButton, "列印 F11", Qt::Key_F11, "列印資料"},
        {form.helpAction, form.helpButton, "說明 F1", Qt::Key_F1, ""},
        {form.closeAction, form.BitBtn1, "關閉 F12", Qt::Key_F12, ""},
    };
    auto* bar = qobject_cast<QHBoxLayout*>(form.actionPanel->layout());
    QVERIFY(bar);
    for (int i = 0; i < actions.size(); ++i) {
        const ActionCase& a = actions[i];
        QCOMPARE(a.action->text(), QString::fromUtf8(a.caption));
        QCOMPARE(a.action->shortcut(), QKeySequence(a.key));
        QCOMPARE(a.action->statusTip(), QString::fromUtf8(a.hint));
        QCOMPARE(a.button->text(), QString::fromUtf8(a.caption));
        QCOMPARE(bar->itemAt(i)->widget(), a.button); // left to right
    }
    QCOMPARE(form.closeButton->text(), QStringLiteral("關閉 F12"));
    QVERIFY(!form.closeButton->isVisible()); // maintenance mode

    QCOMPARE(form.categoryLabel->text(), QStringLiteral("類別:"));
    QCOMPARE(form.nameLabel->text(), QStringLiteral("項目:"));
    QCOMPARE(form.searchButton->text(), QStringLiteral("尋找"));
    QCOMPARE(form.moveUp->text(), QStringLiteral("移上"));
    QCOMPARE(form.moveDown->text(), QStringLiteral("移下"));
    QVERIFY(!form.moveUp->isEnabled());
    QVERIFY(!form.moveDown->isEnabled());
    QVERIFY(!form.category->isEditable());
    QCOMPARE(entries(*form.category), QStringLiteral("所有,木料,五金,油漆,雜項"));
    QCOMPARE(form.category->currentIndex(), 0);

    // The heading, the widths, the hidden identifier and the price on the right.
    StringGridModel& model = *form.grid->gridModel();
    QCOMPARE(model.heading(), (QStringList{"ID", "類別", "項目", "單位", "價格"}));
    QVERIFY(form.grid->isColumnHidden(0));
    const QList<int> widths{100, 420, 80, 80};
    for (int c = 1; c <= 4; ++c)
        QCOMPARE(form.grid->columnWidth(c), widths[c - 1]);
    const auto alignment = [](const QVariant& v) { return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask; };
    QCOMPARE(alignment(model.data(model.index(0, 4), Qt::TextAlignmentRole)), Qt::AlignRight);
    QCOMPARE(alignment(model.headerData(4, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::AlignRight);
    QCOMPARE(alignment(model.data(model.index(0, 2), Qt::TextAlignmentRole)), Qt::AlignLeft);
    QCOMPARE(form.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(form.grid->headingFixed());
    QCOMPARE(form.grid->selectedRow(), 1);
}

void TestProductListForm::search_data() {
    QTest::addColumn<int>("categoryIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Grouped by category reference (油漆, 木料, 五金 were created in that
    // order), by position within each.
    const QString all = QStringLiteral("白色乳膠漆|50%折扣漆|500號漆|夾板|木板 2' 長|A_B 螺絲|水泥釘|AXB 螺絲");
    QTest::newRow("all") << 0 << "" << all;
    QTest::newRow("one category") << 1 << ""
                                  << "夾板|木板 2' 長";
    QTest::newRow("category by position") << 2 << ""
                                          << "A_B 螺絲|水泥釘|AXB 螺絲";
    QTest::newRow("trimmed name") << 0 << " \t螺絲  "
                                  << "A_B 螺絲|AXB 螺絲";
    QTest::newRow("blanks only") << 0 << "   " << all;
    QTest::newRow("quote") << 0 << "2' 長"
                           << "木板 2' 長";
    QTest::newRow("percent literal") << 0 << "50%"
                                     << "50%折扣漆";
    QTest::newRow("underscore literal") << 0 << "A_B"
                                        << "A_B 螺絲";
    QTest::newRow("latin letters in any case") << 0 << "axb"
                                               << "AXB 螺絲";
    QTest::newRow("category and name") << 2 << "螺絲"
                                       << "A_B 螺絲|AXB 螺絲";
    QTest::newRow("name not in category") << 3 << "螺絲"
                                          << "";
    QTest::newRow("empty category") << 4 << ""
                                    << "";
}

void TestProductListForm::search() {
    QFETCH(int, categoryIndex);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TProductListForm form;
    showAsModal(form);
    chooseCategory(form, categoryIndex);
    form.name->setText(text);
    form.searchButton->click();
    QCOMPARE(listed(form), expected);
    // The rows of the earlier search were filled again: every cell is what a
    // fresh read gives, none is left over from before.
    ProductFilter filter;
    if (categoryIndex > 0)
        filter.category = dbReference<ProductCategory>(oidOf<ProductCategory>(form.category->currentText()));
    filter.name = trimmedOfBlanks(text);
    QVERIFY(gridRows(*form.grid) == freshRows(filter));
    // The heading is a fixed row exactly while there are data rows.
    QCOMPARE(form.grid->headingFixed(), !expected.isEmpty());
    QCOMPARE(form.grid->selectedRow(), expected.isEmpty() ? 0 : 1);
    // Moving is offered exactly while one category is listed, even empty.
    QCOMPARE(form.moveUp->isEnabled(), categoryIndex > 0);
    QCOMPARE(form.moveDown->isEnabled(), categoryIndex > 0);
}

void TestProductListForm::rowsAndCommit() {
    TProductListForm form;
    const oid_t board = productOid(QStringLiteral("木板 2' 長"));
    QCOMPARE(gridRow(*form.grid, rowOf(form, board)),
             (QStringList{QString::number(board), "木料", "木板 2' 長", "米", "1,234.50"}));
    QCOMPARE(gridRow(*form.grid, 1).at(4), QStringLiteral("250.50"));

    // A search that finds products commits what was pending...
    insertPendingMarker();
    form.searchProducts();
    mainDatabase.rollback();
    QVERIFY(markerPresent());
    // ...one that finds none leaves it pending.
    CustomerCategory second{QStringLiteral("第二記號"), 2};
    insert(second);
    form.name->setText(QStringLiteral("沒有這個"));
    form.searchProducts();
    QCOMPARE(form.grid->rowCount(), 1);
    mainDatabase.rollback();
    QCOMPARE(oidOf<CustomerCategory>(QStringLiteral("第二記號")), oid_t(0));

    // A product naming no unit and a category that is gone lists both names
    // empty, after the categories that are there.
    Product loose;
    loose.name = QStringLiteral("散件");
    loose.category = dbReference<ProductCategory>(oidOf<ProductCategory>(QStringLiteral("雜項")));
    insert(loose);
    mainDatabase.execute(QStringLiteral("delete from ProductCategory where name='雜項'"));
    form.name->clear();
    form.searchProducts();
    const int last = form.grid->rowCount() - 1;
    QCOMPARE(gridRow(*form.grid, last).mid(1), (QStringList{"", "散件", "", "0"}));
    QCOMPARE(gridRow(*form.grid, last - 1).mid(1, 2), (QStringList{"五金", "AXB 螺絲"}));
}

void TestProductListForm::emptyList() {
    {
        zelvoCursor<Product> all(dbCursorForUpdate);
        all.select();
        all.removeAllSelected();
        mainDatabase.commit();
    }
    TProductListForm form;
    showAsModal(form);
    QCOMPARE(form.grid->rowCount(), 1);
    QVERIFY(!form.grid->headingFixed());
    ModalScript script;
    expectInfo(script, QStringLiteral("沒有選擇資料."));
    expectInfo(script, QStringLiteral("沒有選擇資料."));
    pressKey(form, Qt::Key_F3);
    pressKey(form, Qt::Key_F4);
}

void TestProductListForm::addPlacesLastInCategory() {
    TProductListForm form;
    showAsModal(form);
    ModalScript script;
    script.expect<TProductForm>([](TProductForm& f) {
        QVERIFY(f.name->toPlainText().isEmpty()); // a new product
        fillAndSave(f, QStringLiteral("木料"), QStringLiteral("米"), QStringLiteral("12.5"),
                    QStringLiteral("松木條\n刨光"));
    });
    pressKey(form, Qt::Key_F2);
    QVERIFY(script.verifyDone());

    mainDatabase.rollback(); // committed: a roll back no longer takes it away
    const std::optional<Product> added = productNamed(QStringLiteral("松木條\r\n刨光"));
    QVERIFY(added);
    QCOMPARE(added->position, 10); // above 9, the highest of all categories
    QCOMPARE(added->category.getOid(), oidOf<ProductCategory>(QStringLiteral("木料")));
    QCOMPARE(added->unit.getOid(), oidOf<Unit>(QStringLiteral("米")));
    QCOMPARE(added->price, 12.5);
    // Last of 木料, not last of the list; and selected.
    QCOMPARE(listed(form), QStringLiteral("白色乳膠漆|50%折扣漆|500號漆|夾板|木板 2' 長|松木條\r\n刨光|"
                                          "A_B 螺絲|水泥釘|AXB 螺絲"));
    QCOMPARE(form.grid->selectedRow(), 6);
    QCOMPARE(gridRow(*form.grid, 6).mid(1), (QStringList{"木料", "松木條\r\n刨光", "米", "12.50"}));
    // The cell keeps the stored lines; the row shows them joined on its line.
    const QModelIndex cell = form.grid->gridModel()->index(5, 2);
    auto* drawing = qobject_cast<QStyledItemDelegate*>(form.grid->itemDelegateForIndex(cell));
    QVERIFY(drawing);
    QCOMPARE(drawing->displayText(cell.data(), QLocale()), QStringLiteral("松木條刨光"));
}

// Cancel in the editor discards what it left pending (a new unit), and a
// pending change from before the editor went with it: the list rolls back.
void TestProductListForm::cancelRollsBackEditor() {
    TProductListForm form;
    showAsModal(form);
    const QString before = listed(form);
    ModalScript script;
    script.expect<TProductForm>([](TProductForm& f) {
        f.addUnit->click();
        QCOMPARE(f.unit->currentText(), QStringLiteral("箱"));
        f.name->setPlainText(QStringLiteral("不要的項目"));
        pressKey(f, Qt::Key_F12);
    });
    expectInput(script, QStringLiteral("請輸入新單位:"), QStringLiteral("箱"));
    expectQuestion(script, QStringLiteral("放棄更改?"), true);
    insertPendingMarker();
    pressKey(form, Qt::Key_F2);
    QVERIFY(script.verifyDone());

    QCOMPARE(oidOf<Unit>(QStringLiteral("箱")), oid_t(0));
    QVERIFY(!markerPresent());
    QVERIFY(!productNamed(QStringLiteral("不要的項目")));
    QCOMPARE(listed(form), before);
}

void TestProductListForm::changeByDoubleClick() {
    TProductListForm form;
    showAsModal(form);
    const oid_t plywood = productOid(QStringLiteral("夾板"));
    const int row = rowOf(form, plywood);
    ModalScript script;
    script.expect<TProductForm>([](TProductForm& f) {
        QCOMPARE(f.name->toPlainText(), QStringLiteral("夾板"));
        QCOMPARE(f.category->currentText(), QStringLiteral("木料"));
        QCOMPARE(f.price->text(), QStringLiteral("120.00"));
        fillAndSave(f, QStringLiteral("木料"), QStringLiteral("米"), QStringLiteral("88"), QStringLiteral("夾板 9mm"));
    });
    doubleClickRow(form, row);
    QVERIFY(script.verifyDone());

    mainDatabase.rollback();
    const std::optional<Product> changed = productNamed(QStringLiteral("夾板 9mm"));
    QVERIFY(changed);
    QCOMPARE(changed->position, 1); // keeps its place
    QCOMPARE(changed->price, 88.0);
    QCOMPARE(productOid(QStringLiteral("夾板 9mm")), plywood);
    QCOMPARE(form.grid->selectedRow(), row);
    QCOMPARE(gridRow(*form.grid, row), (QStringList{QString::number(plywood), "木料", "夾板 9mm", "米", "88.00"}));
}

void TestProductListForm::largePricesKeepTheirCents_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("listedPrice");
    QTest::addColumn<QString>("editorPrice");
    QTest::newRow("150,000.01") << "150000.01" << 150000.01 << "150,000.01"
                                << "150000.01";
    QTest::newRow("1,234,567.89") << "1234567.89" << 1234567.89 << "1,234,567.89"
                                  << "1234567.89";
}

// A price typed in the editor is stored, listed and shown again to the cent,
// also after the data file was closed and opened again.
void TestProductListForm::largePricesKeepTheirCents() {
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, listedPrice);
    QFETCH(QString, editorPrice);
    {
        TProductListForm form;
        showAsModal(form);
        ModalScript script;
        script.expect<TProductForm>([&](TProductForm& f) {
            fillAndSave(f, QStringLiteral("木料"), QStringLiteral("米"), typed, QStringLiteral("工程"));
        });
        pressKey(form, Qt::Key_F2);
        QVERIFY(script.verifyDone());
        QCOMPARE(form.grid->cells(4, form.grid->selectedRow()), listedPrice);
    }
    QVERIFY(data_->reopen());
    QCOMPARE(productNamed(QStringLiteral("工程"))->price, stored);

    TProductListForm form;
    showAsModal(form);
    const int row = rowOf(form, productOid(QStringLiteral("工程")));
    QCOMPARE(form.grid->cells(4, row), listedPrice);
    ModalScript script;
    script.expect<TProductForm>([&](TProductForm& f) {
        QCOMPARE(f.price->text(), editorPrice);
        pressKey(f, Qt::Key_F12);
    });
    doubleClickRow(form, row);
    QVERIFY(script.verifyDone());
}

void TestProductListForm::deleteProduct_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");

    const QString tenChinese = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    QTest::newRow("lines joined, cut at 60 bytes")
        << tenChinese + "\r\n" + tenChinese + "\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ" << true
        << "刪除項目 '" + tenChinese + tenChinese + "ABCDEFGHIJKLMNOPQRST......' 嗎?";
    // 61 bytes: cutting at 60 would split a character, so 59 are kept.
    QTest::newRow("no half character") << "A" + QString(30, QChar(0x6728)) << false
                                       << "刪除項目 'A" + QString(29, QChar(0x6728)) + "......' 嗎?";
    QTest::newRow("exactly 60 bytes") << QString(30, QChar(0x6728)) << true
                                      << "刪除項目 '" + QString(30, QChar(0x6728)) + "' 嗎?";
}

void TestProductListForm::deleteProduct() {
    QFETCH(QString, description);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    Product p;
    p.name = description;
    p.category = dbReference<ProductCategory>(oidOf<ProductCategory>(QStringLiteral("木料")));
    p.unit = dbReference<Unit>(oidOf<Unit>(QStringLiteral("個")));
    p.position = 4;
    const oid_t target = insert(p).getOid();
    mainDatabase.commit();

    TProductListForm form;
    showAsModal(form);
    const int row = rowOf(form, target);
    QCOMPARE(row, 5);
    form.grid->selectRow(row);
    const int rowsBefore = form.grid->rowCount();
    ModalScript script;
    expectQuestion(script, question, yes);
    insertPendingMarker();
    pressKey(form, Qt::Key_F4);
    QVERIFY(script.verifyDone());

    mainDatabase.rollback(); // committed after Yes and after No alike
    QVERIFY(markerPresent());
    zelvoCursor<Product> check;
    QCOMPARE(check.at(dbReference<Product>(target)) != nullptr, !yes);
    QCOMPARE(rowOf(form, target) != 0, !yes);
    QCOMPARE(form.grid->rowCount(), yes ? rowsBefore - 1 : rowsBefore);
    QCOMPARE(form.grid->selectedRow(), row); // the place in the list is kept
}

void TestProductListForm::deletingTheLastRowSelectsTheNewLastRow() {
    TProductListForm form;
    showAsModal(form);
    const int last = form.grid->rowCount() - 1;
    const QString secondLast = form.grid->cells(2, last - 1);
    form.grid->selectRow(last);
    ModalScript script;
    script.expect<TYesNoForm>([](TYesNoForm& f) { pressKey(f, Qt::Key_F4); });
    pressKey(form, Qt::Key_F4);
    QVERIFY(script.verifyDone());
    QCOMPARE(form.grid->rowCount(), last);
    QCOMPARE(form.grid->selectedRow(), last - 1);
    QCOMPARE(form.grid->cells(2, form.grid->selectedRow()), secondLast);
}

void TestProductListForm::moveWithinCategory() {
    TProductListForm form;
    showAsModal(form);
    const auto positions = [] {
        QStringList parts;
        for (const char* n : {"A_B 螺絲", "水泥釘", "AXB 螺絲"})
            parts << QString::number(productNamed(QString::fromUtf8(n))->position);
        return parts.join(QLatin1Char(','));
    };

    // An empty category offers the moves, which then do nothing.
    chooseCategory(form, 4);
    QVERIFY(form.moveUp->isEnabled());
    form.moveUp->click();
    form.moveDown->click();
    QCOMPARE(form.grid->rowCount(), 1);

    chooseCategory(form, 2); // 五金
    form.grid->selectRow(1);
    form.moveUp->click(); // the first row cannot go up
    form.grid->selectRow(3);
    form.moveDown->click(); // the last cannot go down
    QCOMPARE(listed(form), QStringLiteral("A_B 螺絲|水泥釘|AXB 螺絲"));
    QCOMPARE(positions(), QStringLiteral("2,6,9"));
    QCOMPARE(form.grid->selectedRow(), 3);

    // A move exchanges the two positions and the two rows, ids with them,
    // and is committed.
    insertPendingMarker();
    form.grid->selectRow(1);
    form.moveDown->click();
    mainDatabase.rollback();
    QVERIFY(markerPresent());
    QCOMPARE(positions(), QStringLiteral("6,2,9"));
    QCOMPARE(listed(form), QStringLiteral("水泥釘|A_B 螺絲|AXB 螺絲"));
    QCOMPARE(form.grid->selectedRow(), 2);
    QVERIFY(gridRows(*form.grid) ==
            freshRows({dbReference<ProductCategory>(oidOf<ProductCategory>(QStringLiteral("五金"))), QString()}));

    form.moveUp->click();
    QCOMPARE(positions(), QStringLiteral("2,6,9"));
    QCOMPARE(listed(form), QStringLiteral("A_B 螺絲|水泥釘|AXB 螺絲"));
    QCOMPARE(form.grid->selectedRow(), 1);
}

void TestProductListForm::filterAfterEditor_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("shownBefore");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("entriesAfter");
    QTest::addColumn<int>("shownAfter");

    QTest::newRow("added, saved") << "add" << 2 << true << "所有,木料,五金,油漆,雜項,塗料" << 2;
    QTest::newRow("renamed, saved") << "rename" << 2 << true << "所有,木料,金屬,油漆,雜項" << 2;
    QTest::newRow("shown one deleted, saved") << "delete" << 4 << true << "所有,木料,五金,油漆" << 0;
    // After Cancel the filter lists what the table holds: the added category
    // was committed by the editor, the rename was rolled back.
    QTest::newRow("added, cancelled") << "add" << 2 << false << "所有,木料,五金,油漆,雜項,塗料" << 2;
    QTest::newRow("renamed, cancelled") << "rename" << 2 << false << "所有,木料,五金,油漆,雜項" << 2;
    // A reorder is committed at once; the filter stays on the category it
    // showed, now at another place in the list.
    QTest::newRow("reordered, saved") << "reorder" << 2 << true << "所有,五金,木料,油漆,雜項" << 1;
    QTest::newRow("reordered, cancelled") << "reorder" << 2 << false << "所有,五金,木料,油漆,雜項" << 1;
}

void TestProductListForm::filterAfterEditor() {
    QFETCH(QString, change);
    QFETCH(int, shownBefore);
    QFETCH(bool, save);
    QFETCH(QString, entriesAfter);
    QFETCH(int, shownAfter);

    TProductListForm form;
    showAsModal(form);
    chooseCategory(form, shownBefore);
    ModalScript script;
    script.expect<TProductForm>([change, save](TProductForm& f) {
        if (change == QLatin1String("add")) {
            f.addCat->click();
        } else if (change == QLatin1String("rename")) {
            selectEntry(*f.category, QStringLiteral("五金"));
            f.editCat->click();
        } else if (change == QLatin1String("reorder")) {
            f.catPos->click();
        } else {
            selectEntry(*f.category, QStringLiteral("雜項"));
            f.deleteCat->click();
        }
        QVERIFY(f.categoriesChanged);
        if (save)
            fillAndSave(f, QStringLiteral("油漆"), QStringLiteral("個"), QStringLiteral("1"), QStringLiteral("新項目"));
        else
            pressKey(f, Qt::Key_F12);
    });
    if (change == QLatin1String("add"))
        expectInput(script, QStringLiteral("請輸入類別名稱:"), QStringLiteral("塗料"));
    else if (change == QLatin1String("rename"))
        expectInput(script, QStringLiteral("請輸入類別:"), QStringLiteral("金屬"));
    else if (change == QLatin1String("reorder"))
        script.expect<TCategoryForm>([](TCategoryForm& f) {
            f.grid->selectRow(2); // 五金 to the top
            f.moveUp->click();
            pressKey(f, Qt::Key_F8);
        });
    else
        expectQuestion(script, QStringLiteral("刪除這個類別?"), true);
    if (!save) // the category lists changed: F12 asks first
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
    pressKey(form, Qt::Key_F2);
    QVERIFY(script.verifyDone());

    QCOMPARE(entries(*form.category), entriesAfter);
    QCOMPARE(form.category->currentIndex(), shownAfter);
    // The grid shows what the shown filter entry selects.
    ProductFilter filter;
    if (shownAfter > 0)
        filter.category = dbReference<ProductCategory>(oidOf<ProductCategory>(form.category->currentText()));
    QVERIFY(gridRows(*form.grid) == freshRows(filter));
    if (change == QLatin1String("rename") && save)
        QCOMPARE(listed(form), QStringLiteral("A_B 螺絲|水泥釘|AXB 螺絲"));
}

void TestProductListForm::selectionMode() {
    TProductListForm form;
    form.actionPanel->hide();
    form.category->setCurrentIndex(2); // 五金, as a caller chooses a filter
    form.searchProducts();
    const oid_t nails = productOid(QStringLiteral("水泥釘"));
    {
        ModalScript script;
        script.expect<TProductListForm>([nails](TProductListForm& f) {
            QVERIFY(f.closeButton->isVisible());
            QVERIFY(!f.moveUp->isEnabled());
            f.grid->selectRow(1);
            // No editor, question or message may open: the script fails on any.
            for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F11})
                pressKey(f, key);
            QVERIFY(f.isVisible());
            doubleClickRow(f, 2);
            QVERIFY(!f.isVisible());
            QCOMPARE(f.grid->cells(0, f.grid->selectedRow()), QString::number(nails));
        });
        QCOMPARE(execModal(form), int(QDialog::Accepted));
    }
    QCOMPARE(form.selectedProduct().getOid(), nails);
    mainDatabase.rollback();
    zelvoCursor<Product> products;
    QCOMPARE(products.select(), 8);

    // Shown again, the window keeps its filter, rows and selection; F12 is Cancel.
    {
        ModalScript script;
        script.expect<TProductListForm>([](TProductListForm& f) {
            QCOMPARE(f.category->currentIndex(), 2);
            QCOMPARE(listed(f), QStringLiteral("A_B 螺絲|水泥釘|AXB 螺絲"));
            QCOMPARE(f.grid->selectedRow(), 2);
            pressKey(f, Qt::Key_F12);
        });
        QCOMPARE(execModal(form), int(QDialog::Rejected));
    }
}

void TestProductListForm::keysAndHelp() {
    ScopedShell shellSeam;
    TProductListForm form;
    showAsModal(form);

    // Enter in the search text runs the search and leaves the window open.
    form.name->setFocus();
    form.name->setText(QStringLiteral("漆"));
    pressKey(*form.name, Qt::Key_Return);
    QCOMPARE(listed(form), QStringLiteral("白色乳膠漆|50%折扣漆|500號漆"));
    QVERIFY(form.isVisible());

    // Enter on a row changes it, as a double-click does.
    {
        ModalScript script;
        script.expect<TProductForm>([](TProductForm& f) {
            QCOMPARE(f.name->toPlainText(), QStringLiteral("50%折扣漆"));
            pressKey(f, Qt::Key_F12);
        });
        form.grid->setFocus();
        form.grid->selectRow(2);
        pressKey(*form.grid, Qt::Key_Return);
    }

    // F1 opens the page only when it exists, also in selection mode.
    pressKey(form, Qt::Key_F1);
    QVERIFY(shellSeam->opened.isEmpty());
    QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("help")));
    const QString page = data_->filePath(QStringLiteral("help/listing.htm"));
    QVERIFY(QFile::copy(QStringLiteral(ZQ_SOURCE_DIR "/help/listing.htm"), page));
    pressKey(form, Qt::Key_F1);
    form.actionPanel->hide();
    pressKey(form, Qt::Key_F1);
    QCOMPARE(shellSeam->opened, (QStringList{page, page}));
}

QTEST_MAIN(TestProductListForm)
#include "tst_productlistform.moc"
