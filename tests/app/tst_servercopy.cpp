// "zelquotation --to-server FILE.zel CONN.zelconn", run as the program
// itself: a data file's records arrive on the server with new identifiers
// and every reference and item array following them, markers in place; a
// target that holds records is refused and left as it was. Skips without
// the test server.
#include "core/db/schema.h"
#include "core/stores/quotationstore.h"
#include "support/testdatafile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The lines of every quotation with its customer's name, in number order:
// what must read the same on both sides.
QStringList quotationsOf(zelvoDatabase& db) {
    QStringList out;
    QuotationStore store(db);
    dbCursor<Quotation> q(dbCursorViewOnly, db);
    // Ordered by quotation number, not identifier, so both sides list the same order although the
    // server gives new identifiers.
    for (int i = 0, n = q.select(QStringLiteral("order by id")); i < n; ++i) {
        q.moveToIndex(i);
        const auto customer = store.customer(q->customer);
        QStringList lines;
        // Each line as kind:level:description:quantityxprice; items under a heading appear only if
        // their references were carried over.
        for (const QuotationLine& l : store.lines(q.record))
            lines << QStringLiteral("%1:%2:%3:%4x%5")
                         .arg(int(l.kind))
                         .arg(l.level)
                         .arg(l.description)
                         .arg(l.quantity)
                         .arg(l.price);
        // The customer is found through the quotation's reference, so a matching name shows the
        // reference was renumbered along with the customer.
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(q->id, customer ? customer->name : QStringLiteral("-"))
                   .arg(q->discount)
                   .arg(lines.join(QLatin1Char(';')));
    }
    dbCursor<Product> p(dbCursorViewOnly, db);
    zelvoCursor<Unit> unit(dbCursorViewOnly, db);
    zelvoCursor<ProductCategory> category(dbCursorViewOnly, db);
    // Products follow, in position order; a unit or category reference that resolves to nothing
    // prints "-".
    for (int i = 0, n = p.select(QStringLiteral("order by position")); i < n; ++i) {
        p.moveToIndex(i);
        // arg(double) keeps six significant digits by default, so 123456.78 prints as 123457.
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(p->name, unit.at(p->unit) ? unit->name : QStringLiteral("-"),
                        category.at(p->category) ? category->name : QStringLiteral("-"))
                   .arg(p->price);
    }
    db.commit();
    return out;
}

void makeSource(const QString& file) {
    zelvoDatabase db;
    QVERIFY(db.open(QStringLiteral("Quote"), file));
    // Records removed before the move leave gaps, so new identifiers differ.
    insert(Unit{QStringLiteral("作廢"), 9}, db);
    const auto box = insert(Unit{QStringLiteral("箱"), 1}, db);
    const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 1}, db);
    dbCursor<Unit> gone(dbCursorForUpdate, db);
    gone.select(QStringLiteral("name=?"), {QStringLiteral("作廢")});
    gone.remove();
    Product p;
    p.name = QStringLiteral("乳膠漆");
    p.price = 123456.78;
    p.unit = box;
    p.category = paint;
    p.position = 1;
    const auto product = insert(p, db);
    p.name = QStringLiteral("無單位");
    p.unit = dbReference<Unit>(999); // dangling: stays without a unit
    p.position = 2;
    insert(p, db);
    const auto group = insert(CustomerCategory{QStringLiteral("地產"), 1}, db);
    Customer c;
    c.name = QStringLiteral("陳記");
    c.category = group;
    const auto customer = insert(c, db);

    QuotationStore store(db);
    QuotationLines lines;
    auto line = [&](int level, const QString& text, double quantity, double price,
                    QuotationLine::Kind kind = QuotationLine::Kind::Line) {
        // Level 0 rows are top level and level 1 rows sit under them; the blank line and page
        // break carry no text, quantity or price.
        QuotationLine l;
        l.kind = kind;
        l.level = level;
        l.description = text;
        l.quantity = quantity;
        l.price = price;
        lines.push_back(l);
    };
    line(0, QStringLiteral("第一部分"), 1, 300);
    line(1, QStringLiteral("牆身"), 2, 100);
    line(1, QString(), 0, 0, QuotationLine::Kind::BlankLine);
    line(1, QStringLiteral("天花"), 1, 100);
    line(0, QString(), 0, 0, QuotationLine::Kind::NewPage);
    line(0, QStringLiteral("雜項"), 3, 0.1);
    Quotation q;
    q.id = QStringLiteral("Q001");
    q.customer = customer;
    // The lines are staged onto q before save, which stores them with the quotation.
    store.stageLines(lines, q);
    store.save(q);
    // A heading stored before its sub-lines: the sub-lines' identifiers are
    // higher than the heading's.
    QuotationItem heading;
    heading.description = QStringLiteral("後加");
    heading.quantity = 1;
    const auto headingRef = insert(heading, db);
    QuotationItem sub;
    sub.description = QStringLiteral("子項");
    sub.quantity = 4;
    sub.price = 2.5;
    sub.product = product;
    const auto subRef = insert(sub, db);
    // childs is set only after both items exist, since the sub-line's identifier is known only
    // once it is inserted.
    dbCursor<QuotationItem> h(dbCursorForUpdate, db);
    h.at(headingRef);
    h->childs = {subRef, dbReference<QuotationItem>(1)};
    h.update();
    Quotation second;
    second.id = QStringLiteral("Q002");
    second.discount = 9999.5;
    second.quotationItems = {headingRef, dbReference<QuotationItem>(0)};
    insert(second, db);
    db.commit();
}

int runProgram(const QStringList& arguments, QString* output = nullptr) {
    QProcess program;
    program.start(QStringLiteral(ZQ_APP_BINARY), arguments);
    // Waits up to 120 seconds; a timeout or crash gives -1, which matches no expected exit code.
    if (!program.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}
} // namespace

class TestServerCopy : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Every test skips without the test server; the schema is registered before any database
        // is opened.
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        registerSchema();
    }

    void dataFileMovesToTheServer() {
        TestDataFile target(QStringLiteral("Quote"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
        const QString file = target.outside(QStringLiteral("Quote.zel"));
        makeSource(file);
        const dbServerConnection c = target.serverConnection();
        const QString connection = target.outside(QStringLiteral("office.zelconn"));
        {
            QFile f(connection);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One key=value per line; arg(c.database, c.user) fills %3 and %4 together.
            f.write(QStringLiteral("host=%1\nport=%2\ndatabase=%3\nuser=%4\nsslmode=disable\n")
                        .arg(c.host)
                        .arg(c.port)
                        .arg(c.database, c.user)
                        .toUtf8());
        }
        QString output;
        QCOMPARE(runProgram({QStringLiteral("--to-server"), file, connection}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("已複製")), qPrintable(output));

        zelvoDatabase source;
        QVERIFY(source.open(QStringLiteral("Quote"), file));
        // The source is read after the copy, so the comparison also shows the source was left
        // unchanged.
        const QStringList expected = quotationsOf(source);
        source.close();
        zelvoDatabase server;
        QVERIFY(server.openServer(QStringLiteral("Quote"), c));
        const QStringList copied = quotationsOf(server);
        QCOMPARE(copied, expected);
        // Two quotations and two products.
        QCOMPARE(copied.size(), 4);
        QVERIFY(copied[0].contains(QStringLiteral("Q001|陳記")));
        QVERIFY(copied[1].contains(QStringLiteral("2:1::0x0"))); // the page break under the late heading
        QVERIFY(copied[3].endsWith(QStringLiteral("無單位|-|油漆|123457")));
        server.close();

        // A second move into the same database is refused, and changes nothing.
        const QString before =
            TestDataFile::serverQuery(c.database, QStringLiteral("select count(*) from QuotationItem"));
        // The target now holds records, so the same move exits 1 and the item count stays as
        // before.
        QCOMPARE(runProgram({QStringLiteral("--to-server"), file, connection}, &output), 1);
        QVERIFY2(output.contains(QStringLiteral("目標資料庫已有資料")), qPrintable(output));
        QCOMPARE(TestDataFile::serverQuery(c.database, QStringLiteral("select count(*) from QuotationItem")), before);

        // Without the connection file argument the command line is wrong: exit code 2.
        QCOMPARE(runProgram({QStringLiteral("--to-server"), file}), 2);
    }
};

// Runs without a GUI: the copy is done by the child program and checked by reading both databases.
QTEST_GUILESS_MAIN(TestServerCopy)
#include "tst_servercopy.moc"
