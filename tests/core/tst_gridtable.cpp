// The compact rows of the list grids: every kind of column reads back the
// text the list shows, rows swap and go with all their cells, a number
// column given a text it cannot keep turns into texts, and shared texts are
// kept once.
#include "core/formatting.h"
#include "core/gridtable.h"

#include <QTest>

#include <cstring>

namespace {
void appendUtf8(GridTable& table, int column, const char* text) {
    table.appendText(column, text, int(std::strlen(text)));
}
} // namespace

class TestGridTable : public QObject {
    Q_OBJECT

private slots:
    void readsBackEveryKind();
    void swapAndRemoveKeepRowsWhole();
    void textsIntoNumberColumns();
    void sharedTextsKeptOnce();
};

void TestGridTable::readsBackEveryKind() {
    GridTable table({GridColumn::Id, GridColumn::SharedText, GridColumn::Text, GridColumn::Integer, GridColumn::Amount,
                     GridColumn::PlainAmount, GridColumn::SharedText});
    const struct {
        std::int64_t id;
        std::int64_t key;
        const char* shared;
        const char* text;
        std::int64_t count;
        double amount;
    } rows[] = {
        {7, 3, "五金", "水泥釘\r\n50 口", 0, 1234567.89},
        {9000000000, 0, "", "", -12, -0.005},
        {2, 3, "ignored: key 3 is known", "A_B 'x' 𠀋", 42, 150000.01},
    };
    for (const auto& r : rows) {
        table.appendId(0, r.id);
        table.appendShared(1, r.key, r.shared, int(std::strlen(r.shared)));
        appendUtf8(table, 2, r.text);
        table.appendInteger(3, r.count);
        table.appendAmount(4, r.amount);
        table.appendAmount(5, r.amount);
        // A shared text in hand: only the first text of a key counts.
        table.appendShared(6, r.key, QString::fromUtf8(r.shared));
        table.endRow();
    }
    table.finishFilling();
    QCOMPARE(table.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& r = rows[row];
        QCOMPARE(table.text(0, row), QString::number(r.id));
        QCOMPARE(table.id(row), r.id);
        QCOMPARE(table.text(1, row), row == 2 ? QStringLiteral("五金") : QString::fromUtf8(r.shared));
        QCOMPARE(table.text(2, row), QString::fromUtf8(r.text));
        QCOMPARE(table.text(3, row), QString::number(r.count));
        QCOMPARE(table.text(4, row), formatAmount(r.amount));
        QCOMPARE(table.text(5, row), formatFixed(r.amount, -1));
        QCOMPARE(table.text(6, row), table.text(1, row));
    }
    QCOMPARE(table.text(4, 0) + "|" + table.text(5, 0), QStringLiteral("1,234,567.89|1234567.89"));
    QCOMPARE(table.text(7, 0), QString());
    // The longest number of a column: 1,234,567.89 beside the others; among
    // the counts, -12 is longer than 42.
    QCOMPARE(table.widestNumberRow(4), 0);
    QCOMPARE(table.widestNumberRow(5), 0);
    QCOMPARE(table.widestNumberRow(3), 1);
    QCOMPARE(table.widestNumberRow(2), -1);
    QCOMPARE(table.text(0, 3), QString());
}

void TestGridTable::swapAndRemoveKeepRowsWhole() {
    GridTable table({GridColumn::Id, GridColumn::Text, GridColumn::Amount});
    for (const QStringList& row :
         {QStringList{"1", "甲", "1.00"}, QStringList{"2", "乙乙", "2.00"}, QStringList{"3", "丙丙丙", "3.00"}})
        table.appendTexts(row);
    table.swapRows(0, 2);
    QCOMPARE(table.text(1, 0) + table.text(2, 0) + table.text(1, 2), QStringLiteral("丙丙丙3.00甲"));
    QCOMPARE(table.id(0), 3);
    table.removeRow(1);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.text(1, 1), QStringLiteral("甲"));
    QCOMPARE(table.id(1), 1);
}

// A decimal number stays a number; any other text turns the column into
// texts with every earlier cell as it was shown.
void TestGridTable::textsIntoNumberColumns() {
    GridTable table({GridColumn::Id, GridColumn::Amount, GridColumn::Integer});
    table.appendId(0, 5);
    table.appendAmount(1, 1234.5);
    table.appendInteger(2, 3);
    table.endRow();
    table.appendTexts({"6", "abc", "007"});
    QCOMPARE(table.kind(0), GridColumn::Id);
    QCOMPARE(table.id(1), 6);
    QCOMPARE(table.kind(1), GridColumn::Text);
    QCOMPARE(table.text(1, 0), QStringLiteral("1,234.50"));
    QCOMPARE(table.text(1, 1), QStringLiteral("abc"));
    QCOMPARE(table.kind(2), GridColumn::Text);
    QCOMPARE(table.text(2, 0) + "|" + table.text(2, 1), QStringLiteral("3|007"));
    table.setText(0, 0, QStringLiteral("12"));
    QCOMPARE(table.id(0), 12);
}

void TestGridTable::sharedTextsKeptOnce() {
    GridTable table({GridColumn::SharedText});
    for (int i = 0; i < 1000; ++i) {
        const QByteArray name = QStringLiteral("類別%1").arg(i % 4).toUtf8();
        table.appendShared(0, i % 4, name.constData(), int(name.size()));
        table.endRow();
    }
    table.finishFilling();
    QCOMPARE(table.text(0, 999), QStringLiteral("類別3"));
    // Four texts and one small index a row, not a thousand strings.
    QVERIFY(table.memoryUsage() < 1000 * sizeof(std::uint32_t) + 4096);
    QVERIFY(table.text(0, 1).constData() == table.text(0, 5).constData());
}

QTEST_MAIN(TestGridTable)
#include "tst_gridtable.moc"
