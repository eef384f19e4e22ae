// The editor's model over the item tree: columns, and views kept in step with
// every change (checked by Qt's model tester).
#include "quotationfixture.h"
#include "quotations/itemtreemodel.h"
#include "support/quotationbuilder.h"
#include "support/testdatafile.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {
QuotationItem fields(const QString& description, double quantity, double price) {
    return quotationLine(description, quantity, price, QStringLiteral("米"));
}

// The amount column of an entry's row.
QString amountOf(const QModelIndex& index) {
    return index.siblingAtColumn(ItemTreeModel::AmountColumn).data().toString();
}

// Whether a dataChanged signal recorded by the spy covered the entry's row.
bool repainted(const QSignalSpy& spy, const QModelIndex& index) {
    for (const auto& args : spy)
        if (args.at(0).toModelIndex() == index.siblingAtColumn(0))
            return true;
    return false;
}

// The entry whose description is `name`; the root for an empty name.
QModelIndex find(const QAbstractItemModel& m, const QString& name, const QModelIndex& parent = {}) {
    if (name.isEmpty())
        return {};
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (i.data().toString() == name)
            return i;
        if (const QModelIndex inner = find(m, name, i); inner.isValid())
            return inner;
    }
    return {};
}

// The entry of a plain tree whose description is `name`; nullptr for none.
ItemEntry* find(const ItemTree& tree, const QString& name) {
    ItemEntry* found = nullptr;
    tree.forEach([&](const ItemEntry& e) {
        if (!found && e.line().description == name)
            found = const_cast<ItemEntry*>(&e);
    });
    return found;
}

// Each entry's description and amount as the model shows them, in display order.
QStringList shownAmounts(const QAbstractItemModel& m, const QModelIndex& parent = {}) {
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out << i.data().toString() + QLatin1Char('=') + amountOf(i);
        out << shownAmounts(m, i);
    }
    return out;
}

// The same for a plain tree, its amounts formatted as the model does.
QStringList treeAmounts(const ItemTree& tree) {
    QStringList out;
    tree.forEach([&](const ItemEntry& e) {
        out << e.line().description + QLatin1Char('=') + lineColumn(e, ItemTreeModel::AmountColumn);
    });
    return out;
}

// A[A1 10, A2[A21 2 × 5]], B[B1 100]
void fill(ItemTree& tree) {
    ItemEntry* a = tree.appendLine(fields(QStringLiteral("A"), 1, 0));
    tree.appendLine(fields(QStringLiteral("A1"), 1, 10), a);
    ItemEntry* a2 = tree.appendLine(fields(QStringLiteral("A2"), 1, 0), a);
    tree.appendLine(fields(QStringLiteral("A21"), 2, 5), a2);
    ItemEntry* b = tree.appendLine(fields(QStringLiteral("B"), 1, 0));
    tree.appendLine(fields(QStringLiteral("B1"), 1, 100), b);
}

// The same tree in a model.
void fill(ItemTreeModel& m) {
    const QModelIndex a = m.appendLine(fields(QStringLiteral("A"), 1, 0));
    m.appendLine(fields(QStringLiteral("A1"), 1, 10), a);
    const QModelIndex a2 = m.appendLine(fields(QStringLiteral("A2"), 1, 0), a);
    m.appendLine(fields(QStringLiteral("A21"), 2, 5), a2);
    const QModelIndex b = m.appendLine(fields(QStringLiteral("B"), 1, 0));
    m.appendLine(fields(QStringLiteral("B1"), 1, 100), b);
}

QStringList row(const QAbstractItemModel& m, const QModelIndex& first) {
    QStringList out;
    for (int c = 0; c < m.columnCount(first.parent()); ++c)
        out << m.index(first.row(), c, first.parent()).data().toString();
    return out;
}
} // namespace

class TestItemTreeModel : public QObject {
    Q_OBJECT
private slots:
    void columnsSplitTheLineText();
    void editsKeepViewsInStep();
    void loadResetsTheModel();
    void dragAndDrop_data();
    void dragAndDrop();
    void dropDataOfAnotherModel();
};

void TestItemTreeModel::columnsSplitTheLineText() {
    ItemTreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex h = m.appendLine(fields(QStringLiteral("工程"), 2, 50));
    const QModelIndex l = m.appendLine(fields(QStringLiteral("油漆"), 3, 12.5), h);
    const QModelIndex mk = m.insertMarker(EntryKind::NewPage, l);
    QCOMPARE(m.columnCount(), 6);
    QCOMPARE(row(m, h), (QStringList{QStringLiteral("工程"), {}, {}, {}, QStringLiteral("37.50"), {}}));
    QCOMPARE(row(m, m.index(1, 0, h)), (QStringList{QStringLiteral("油漆"),
                                                    QStringLiteral("3"),
                                                    QStringLiteral("米"),
                                                    QStringLiteral("12.50"),
                                                    QStringLiteral("37.50"),
                                                    {}}));
    QCOMPARE(row(m, mk), (QStringList{newPageText(), {}, {}, {}, {}, {}}));
    // A "^" typed in a description or unit stays in its own column.
    QuotationItem caret = fields(QStringLiteral("地磚 m^2"), 2, 5);
    caret.unit = QStringLiteral("m^2");
    const QModelIndex c = m.appendLine(caret);
    QCOMPARE(row(m, c), (QStringList{QStringLiteral("地磚 m^2"),
                                     QStringLiteral("2"),
                                     QStringLiteral("m^2"),
                                     QStringLiteral("5.00"),
                                     QStringLiteral("10.00"),
                                     {}}));
    QCOMPARE(lineText(*m.entry(c)), QStringLiteral("地磚 m^2^2^m^2^5.00^10.00"));
    QCOMPARE(m.headerData(ItemTreeModel::AmountColumn, Qt::Horizontal).toString(), QStringLiteral("金額"));
    QCOMPARE(m.index(0, ItemTreeModel::AmountColumn).data(Qt::FontRole).value<QFont>().bold(), true);
    QCOMPARE(m.index(0, ItemTreeModel::QuantityColumn).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
             int(Qt::AlignRight));
    QCOMPARE(m.parent(l), h);
    QCOMPARE(m.entry(l)->line().description, QStringLiteral("油漆"));
}

void TestItemTreeModel::editsKeepViewsInStep() {
    ItemTreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy totals(&m, &ItemTreeModel::totalChanged);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    const QPersistentModelIndex a = m.appendLine(fields(QStringLiteral("A"), 1, 10));
    const QPersistentModelIndex b = m.appendLine(fields(QStringLiteral("B"), 1, 20));
    const QPersistentModelIndex a1 = m.appendLine(fields(QStringLiteral("A.1"), 1, 4), a);
    changed.clear();
    const QPersistentModelIndex g = m.appendLine(fields(QStringLiteral("A.1.1"), 2, 3), a1);
    // Both ancestors whose subtotal changed are repainted, the top one last.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().at(0).toModelIndex(), QModelIndex(a));
    QCOMPARE(amountOf(a), QStringLiteral("6.00"));
    QCOMPARE(totals.last().at(0).toDouble(), 26.0);

    QVERIFY(m.appendLine(fields(QStringLiteral("x"), 1, 1), m.insertMarker(EntryKind::BlankLine, b)) == QModelIndex());

    // Moving the grandchild under B: both headings follow, the total does not.
    totals.clear();
    const QModelIndex b1 = m.appendLine(fields(QStringLiteral("B.1"), 1, 1), b);
    changed.clear();
    QVERIFY(m.moveBefore(g, b1));
    QVERIFY(repainted(changed, a1) && repainted(changed, a) && repainted(changed, b));
    QCOMPARE(g.parent(), QModelIndex(b));
    QCOMPARE(amountOf(b), QStringLiteral("7.00"));
    QCOMPARE(amountOf(a), QStringLiteral("0"));
    QCOMPARE(totals.size(), 1);   // only from adding B.1
    QVERIFY(!m.moveBefore(b, g)); // into its own subtree

    QVERIFY(m.changeLine(g, fields(QStringLiteral("A.1.1"), 4, 3)));
    QCOMPARE(amountOf(b), QStringLiteral("13.00"));
    m.removeEntry(b);
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.total(), 0.0);
    QVERIFY(!g.isValid());
    m.clear();
    QCOMPARE(m.rowCount(), 0);
}

void TestItemTreeModel::loadResetsTheModel() {
    TestDataFile data;
    QVERIFY(data.isOpen());
    Quotation q;
    {
        ItemTreeModel source;
        const QModelIndex h = source.appendLine(fields(QStringLiteral("H"), 1, 0));
        source.appendLine(fields(QStringLiteral("x"), 2, 2.5), h);
        source.insertMarker(EntryKind::BlankLine, h);
        source.storeQuotation(q);
    }
    ItemTreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy totals(&m, &ItemTreeModel::totalChanged);
    m.loadQuotation(q);
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.rowCount(m.index(1, 0)), 1);
    QCOMPARE(totals.size(), 1);
    QCOMPARE(m.total(), 5.0);

    // A missing record ends the load with the error; the views stay in step
    // with the entries read before it.
    q.quotationItems.push_back(dbReference<QuotationItem>(4711));
    QVERIFY_THROWS_EXCEPTION(dbException, m.loadQuotation(q));
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.index(1, 0).data().toString(), QStringLiteral("H"));
}

// A drag carries one entry; a drop between rows puts it before the lower
// row, a drop onto an entry before that entry, under its parent. Refused:
// on nothing, after the last row, onto itself or into its own subtree, and
// any action but a move. Amounts follow; the total stays.
void TestItemTreeModel::dragAndDrop_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("parent"); // empty: the top level
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("after");   // empty: refused, nothing moves
    QTest::addColumn<QString>("amounts"); // of A and B after the move

    const int move = Qt::MoveAction;
    QTest::newRow("between rows, into another heading") << "A2" << 0 << "B" << move << "A[A1],B[A2[A21],B1]"
                                                        << "10.00 110.00";
    QTest::newRow("onto an entry: before it") << "A1" << -1 << "B" << move << "A[A2[A21]],A1,B[B1]"
                                              << "10.00 100.00";
    QTest::newRow("top line into a heading") << "B" << 0 << "A2" << move << "A[A1,A2[B[B1],A21]]"
                                             << "120.00 100.00";
    QTest::newRow("up among its siblings") << "A2" << 0 << "A" << move << "A[A2[A21],A1],B[B1]"
                                           << "20.00 100.00";
    QTest::newRow("on nothing") << "A1" << -1 << "" << move << ""
                                << "";
    QTest::newRow("after the last row") << "A1" << 2 << "" << move << ""
                                        << "";
    QTest::newRow("below the last line of a heading") << "A1" << 1 << "B" << move << ""
                                                      << "";
    QTest::newRow("onto itself") << "A2" << -1 << "A2" << move << ""
                                 << "";
    QTest::newRow("into its own subtree") << "A" << 0 << "A2" << move << ""
                                          << "";
    QTest::newRow("a copy") << "A1" << -1 << "B" << int(Qt::CopyAction) << ""
                            << "";
}

void TestItemTreeModel::dragAndDrop() {
    QFETCH(QString, dragged);
    QFETCH(int, row);
    QFETCH(QString, parent);
    QFETCH(int, action);
    QFETCH(QString, after);
    QFETCH(QString, amounts);

    ItemTreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(m);
    const QString before = outline(m);
    const QModelIndex from = find(m, dragged);
    QVERIFY(from.isValid());
    // Every entry can be dragged and dropped on; the empty space cannot take a drop.
    QVERIFY(m.flags(from) & Qt::ItemIsDragEnabled);
    QVERIFY(m.flags(from) & Qt::ItemIsDropEnabled);
    QVERIFY(!(m.flags({}) & Qt::ItemIsDropEnabled));
    QCOMPARE(m.supportedDragActions(), Qt::MoveAction);
    QCOMPARE(m.supportedDropActions(), Qt::MoveAction);

    std::unique_ptr<QMimeData> data(m.mimeData({from.siblingAtColumn(ItemTreeModel::AmountColumn)}));
    QVERIFY(data);
    QVERIFY(data->hasFormat(m.mimeTypes().value(0)));
    QCOMPARE(m.draggedEntry(data.get()), m.entry(from));

    const QModelIndex target = find(m, parent);
    QVERIFY(parent.isEmpty() || target.isValid());
    const auto dropAction = Qt::DropAction(action);
    const bool allowed = !after.isEmpty();
    QCOMPARE(m.canDropMimeData(data.get(), dropAction, row, 0, target), allowed);
    QSignalSpy totals(&m, &ItemTreeModel::totalChanged);
    QCOMPARE(m.dropMimeData(data.get(), dropAction, row, 0, target), allowed);
    QCOMPARE(outline(m), allowed ? after : before);
    QCOMPARE(m.total(), 120.0);
    QCOMPARE(totals.size(), 0);
    if (!allowed)
        return;
    QCOMPARE(amountOf(find(m, QStringLiteral("A"))) + QLatin1Char(' ') + amountOf(find(m, QStringLiteral("B"))),
             amounts);
    // Every amount shown is the one the plain tree gives for the same move:
    // before the row's entry under the parent, or before the parent itself.
    ItemTree recount;
    fill(recount);
    ItemEntry* under = find(recount, parent);
    ItemEntry* place = row < 0 ? under : recount.child(under, row);
    QVERIFY(recount.moveBefore(find(recount, dragged), place));
    QCOMPARE(shownAmounts(m), treeAmounts(recount));
    QCOMPARE(m.total(), recount.total());
}

// Data a drag of another editor's tree left (the same rows, another model),
// an empty drag and a truncated one name no entry here.
void TestItemTreeModel::dropDataOfAnotherModel() {
    ItemTreeModel here;
    ItemTreeModel there;
    fill(here);
    fill(there);
    const QString before = outline(here);
    std::unique_ptr<QMimeData> foreign(there.mimeData({find(there, QStringLiteral("A1"))}));
    QCOMPARE(here.draggedEntry(foreign.get()), nullptr);
    QVERIFY(!here.dropMimeData(foreign.get(), Qt::MoveAction, -1, 0, find(here, QStringLiteral("B"))));
    QCOMPARE(here.mimeData({}), nullptr);
    std::unique_ptr<QMimeData> cut(here.mimeData({find(here, QStringLiteral("A21"))}));
    const QString format = here.mimeTypes().value(0);
    cut->setData(format, cut->data(format).chopped(4));
    QCOMPARE(here.draggedEntry(cut.get()), nullptr);
    QVERIFY(!here.dropMimeData(cut.get(), Qt::MoveAction, -1, 0, find(here, QStringLiteral("B"))));
    QCOMPARE(outline(here), before);
}

QTEST_MAIN(TestItemTreeModel)
#include "tst_itemtreemodel.moc"
