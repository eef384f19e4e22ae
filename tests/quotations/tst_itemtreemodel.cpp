// The editor's model over the item tree: columns, and views kept in step with
// every change (checked by Qt's model tester).
#include "quotations/itemtreemodel.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QuotationItem fields(const QString& description, double quantity, double price) {
    QuotationItem l;
    l.description = description;
    l.quantity = quantity;
    l.price = price;
    l.unit = QStringLiteral("米");
    return l;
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
    QTemporaryDir dir;
    registerSchema();
    QVERIFY(mainDatabase.open(QStringLiteral("t"), dir.filePath(QStringLiteral("t.zel"))));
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
    mainDatabase.close();
}

QTEST_MAIN(TestItemTreeModel)
#include "tst_itemtreemodel.moc"
