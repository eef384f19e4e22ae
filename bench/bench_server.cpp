// The stores on a PostgreSQL server against the same work written directly
// on libpq in the same run, with the same stores on a data file beside
// them: the quotation list (every quotation, with the amounts of those
// without a net amount summed from their top-level lines), the customer
// list with its quotation counts, the product list, and storing a
// quotation of 2,000 lines. The server is started for the run on 127.0.0.1
// (scripts/test-pgserver.sh) and stopped at its end.
#include "benchserver.h"
#include "core/db/postgresbackend.h"
#include "core/db/schema.h"
#include "core/gridtable.h"
#include "core/stores/cataloguestore.h"
#include "core/stores/customerstore.h"
#include "core/stores/quotationstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Also the row count every customer list must return; any other count aborts the run.
constexpr int customerCount = 500;
constexpr int productCount = 5000;
// Every seeded quotation falls in the list's date range, so the quotation lists must return
// exactly this many rows.
constexpr int quotationCount = 5000;
// Each seeded quotation has 5 headings of 3 lines, 20 items in all, so each database holds 100,000
// quotation items.
constexpr int headings = 5;
constexpr int linesPerHeading = 3;
// The stored quotation: with a heading every tenth line, 200 headings of 9 lines each.
constexpr int storedLines = 2000;

// Called once for the server and once for the data file; with the same fixed seed both get the
// same customers, products and quotations, committed together at the end.
void seed(zelvoDatabase& db) {
    std::vector<dbReference<Customer>> customers;
    for (int i = 0; i < customerCount; ++i) {
        Customer c;
        c.name = QStringLiteral("陳記工程有限公司 第%1號").arg(i);
        c.lastUpdate = dbDateTime(1700000000 + i);
        customers.push_back(insert(c, db));
    }
    // One category and one unit, shared by every product.
    const auto category = insert(ProductCategory{QStringLiteral("油漆"), 1}, db);
    const auto unit = insert(Unit{QStringLiteral("平方米"), 1}, db);
    for (int i = 0; i < productCount; ++i) {
        Product p;
        p.name = QStringLiteral("乳膠漆 第%1號").arg(i);
        p.price = 12.5 + i;
        p.category = category;
        p.unit = unit;
        p.position = i + 1;
        insert(p, db);
    }
    // Created on each call with seed 11, so both databases draw the same quantities, prices and
    // customers in the same order.
    std::mt19937 rng(11);
    for (int i = 0; i < quotationCount; ++i) {
        Quotation q;
        for (int h = 0; h < headings; ++h) {
            QuotationItem heading;
            double sum = 0;
            for (int l = 0; l < linesPerHeading; ++l) {
                QuotationItem item;
                item.description = QStringLiteral("油漆工程 %1-%2").arg(h).arg(l);
                item.unit = QStringLiteral("平方米");
                // Quantities run from 1 to 40, prices from 0 to 999.99 in cents.
                item.quantity = double(1 + rng() % 40);
                item.price = double(rng() % 100000) / 100;
                sum += item.quantity * item.price;
                // Lines are inserted before their heading, which keeps their references; the
                // heading's quantity of 1 and price of the lines' sum make its amount equal to its
                // lines' total.
                heading.childs.push_back(insert(item, db));
            }
            heading.description = QStringLiteral("第%1部分").arg(h + 1);
            heading.quantity = 1;
            heading.price = sum;
            q.quotationItems.push_back(insert(heading, db));
        }
        q.id = QString::number(2019000000 + i);
        // One hour apart from the same start, so every date lies inside the range the quotation
        // lists ask for.
        q.transDate = dbDateTime(1600000000 + std::int64_t(i) * 3600);
        // Quotations 0, 7, 14 and so on up to 4,998 keep no customer: 715 of the 5,000.
        if (i % 7 != 0)
            q.customer = customers[std::size_t(rng() % customerCount)];
        q.title = QStringLiteral("裝修工程 %1").arg(i);
        // Every third quotation, 1,667 in all, has a discount, which the direct list takes as its
        // amount; the others' amounts are summed from their headings.
        q.discount = i % 3 == 0 ? 12345.5 : 0;
        insert(q, db);
    }
    db.commit();
}

QuotationLines bigQuotation() {
    QuotationLines lines;
    for (int i = 0; i < storedLines; ++i) {
        QuotationLine l;
        // i of 0, 10, 20 and so on start headings; the nine lines after each sit under it.
        l.level = i % 10 == 0 ? 0 : 1;
        l.description = QStringLiteral("油漆工程 第%1項").arg(i);
        l.unit = QStringLiteral("平方米");
        l.quantity = 3;
        l.price = 45.5;
        lines.push_back(l);
    }
    return lines;
}

// Any other status prints the server's message and aborts the whole run.
void check(PGresult* r, ExecStatusType expected) {
    if (PQresultStatus(r) != expected) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::abort();
    }
}

// The server of the run, a database on it and a data file, both seeded
// alike; the direct side's own connection to the server.
struct Fixture {
    BenchServer run;
    QTemporaryDir dir;
    zelvoDatabase server;
    zelvoDatabase file;
    PGconn* direct = nullptr;

    // The schema is registered before either database is opened; both are seeded before the direct
    // connection exists, and any failure aborts.
    Fixture() {
        registerSchema();
        if (!server.openServer(QStringLiteral("bench"), run.connection(QStringLiteral("postgres"))) ||
            !file.open(QStringLiteral("bench"), dir.filePath(QStringLiteral("bench.zel"))))
            std::abort();
        seed(server);
        seed(file);
        const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres sslmode=disable")
                                    .arg(run.port)
                                    .toUtf8();
        // The direct side's own connection, to the same local server and port the stores use.
        direct = PQconnectdb(info.constData());
        if (PQstatus(direct) != CONNECTION_OK)
            std::abort();
        // The program's session settings, so that the two sides differ only
        // in the program's own work.
        PGresult* settings = PQexec(direct, PostgresBackend::sessionSettings());
        check(settings, PGRES_COMMAND_OK);
        PQclear(settings);
        // The upkeep the server does by itself soon after a large change
        // (cleaning the new rows' pages, gathering statistics), done now:
        // otherwise it runs in the background during the first benchmarks,
        // and both sides then run on the same plans every run.
        PGresult* analyze = PQexec(direct, "vacuum analyze");
        check(analyze, PGRES_COMMAND_OK);
        PQclear(analyze);
    }
    ~Fixture() {
        PQfinish(direct);
        server.close();
        file.close();
    }
    // The database a store-side benchmark runs on, chosen by its captured argument.
    zelvoDatabase& db(bool onServer) { return onServer ? server : file; }
};

// Built on the first call, which main makes before any benchmark, so starting and seeding the
// server stay outside every timing; at exit the destructor closes the connections before the run
// member, declared first and destroyed last, stops the server.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Preparing a name the connection already holds, as when a benchmark function runs again, fails
// with an "already exists" message and is let through; any other error aborts.
void prepareDirect(PGconn* c, const char* name, const char* sql) {
    PGresult* r = PQprepare(c, name, sql, 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && !std::strstr(PQresultErrorMessage(r), "already exists"))
        check(r, PGRES_COMMAND_OK);
    PQclear(r);
}

// Reads the text value using its length from libpq; text that does not parse leaves 0, and libpq
// gives an empty string for NULL, which also reads as 0.
double number(PGresult* r, int row, int column) {
    const char* t = PQgetvalue(r, row, column);
    double v = 0;
    std::from_chars(t, t + PQgetlength(r, row, column), v);
    return v;
}

// --- lists ---

void BM_QuotationList(benchmark::State& state, bool onServer) {
    zelvoDatabase& db = fixture().db(onServer);
    QuotationFilter all;
    all.from = dbDateTime(0);
    // 2^40 seconds lies past every seeded date; the direct side passes the same bound as the text
    // 1099511627776.
    all.to = dbDateTime(std::int64_t(1) << 40);
    for (auto _ : state) {
        GridTable table(QuotationStore::listColumns());
        QuotationStore(db).list(all, table);
        // The commit is inside the timed loop, so its cost counts on the store side.
        db.commit();
        if (table.rowCount() != quotationCount)
            std::abort();
    }
}

// One list row as the direct side keeps it in memory.
struct DirectQuotation {
    std::int64_t id;
    std::int64_t date;
    std::string number;
    std::string customer;
    std::string title;
    int status;
    double amount;
};

// The list's one statement as a programmer would write it on libpq: the
// server sums the top-level lines of a quotation without a net amount, in
// the order of its body.
void BM_QuotationListDirect(benchmark::State& state) {
    PGconn* c = fixture().direct;
    // unnest with ordinality numbers each item by its place in the array, so the sum adds lines in
    // body order; a positive discount makes this column 0, and coalesce gives 0 for a quotation
    // with no items.
    prepareDirect(c, "list",
                  "select q.oid, q.transDate, q.id, q.customer, c.name, q.title, q.discount,"
                  " case when q.discount > 0 then 0 else coalesce((select sum(i.quantity*i.price order by t.n)"
                  " from unnest(q.quotationItems) with ordinality t(item, n)"
                  " join QuotationItem i on i.oid=t.item), 0) end, q.status"
                  " from Quotation q left join Customer c on c.oid=q.customer where (q.transDate between $1 and $2)"
                  " order by q.transDate desc, q.oid desc");
    for (auto _ : state) {
        std::vector<DirectQuotation> rows;
        // The date bounds as text, with no parameter types given, so the server infers them: 0 and
        // 2^40.
        const char* range[] = {"0", "1099511627776"};
        PGresult* r = PQexecPrepared(c, "list", 2, range, nullptr, nullptr, 0);
        check(r, PGRES_TUPLES_OK);
        const int n = PQntuples(r);
        rows.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            DirectQuotation q;
            q.id = std::atoll(PQgetvalue(r, i, 0));
            q.date = std::atoll(PQgetvalue(r, i, 1));
            q.number = PQgetvalue(r, i, 2);
            // Column 3 null means no customer; such rows get the label 非客戶 in place of a name.
            q.customer = PQgetisnull(r, i, 3) ? "非客戶" : PQgetvalue(r, i, 4);
            q.title = PQgetvalue(r, i, 5);
            q.amount = number(r, i, 6);
            // Column 6 is the discount: when positive it is the amount, otherwise the summed
            // column 7 is used; the negated test also sends NaN to the sum.
            if (!(q.amount > 0))
                q.amount = number(r, i, 7);
            q.status = std::atoi(PQgetvalue(r, i, 8));
            rows.push_back(std::move(q));
        }
        PQclear(r);
        if (int(rows.size()) != quotationCount)
            std::abort();
        // Keeps the compiler from dropping the rows built in the loop.
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_CustomerList(benchmark::State& state, bool onServer) {
    zelvoDatabase& db = fixture().db(onServer);
    for (auto _ : state) {
        GridTable table = CustomerStore(db).list(CustomerFilter{});
        db.commit();
        if (table.rowCount() != customerCount)
            std::abort();
    }
}

void BM_CustomerListDirect(benchmark::State& state) {
    PGconn* c = fixture().direct;
    // Each customer's quotation count is a subquery per row; newest update first, oid breaking
    // ties.
    prepareDirect(c, "customers",
                  "select c.oid, c.category, g.name, c.name, c.telephone, c.email,"
                  " (select count(*) from Quotation q where q.customer=c.oid)"
                  " from Customer c left join CustomerCategory g on g.oid=c.category"
                  " order by c.lastUpdate desc, c.oid desc");
    for (auto _ : state) {
        PGresult* r = PQexecPrepared(c, "customers", 0, nullptr, nullptr, nullptr, 0);
        check(r, PGRES_TUPLES_OK);
        // Every column the list shows, as the program keeps them.
        std::vector<std::string> texts;
        std::vector<std::int64_t> numbers;
        // Columns 2 to 5 (category name, name, telephone, email) are kept as texts, the oid and
        // the count as numbers, two per row, which the check below relies on.
        for (int i = 0, n = PQntuples(r); i < n; ++i) {
            numbers.push_back(std::atoll(PQgetvalue(r, i, 0)));
            for (int column = 2; column <= 5; ++column)
                texts.emplace_back(PQgetvalue(r, i, column));
            numbers.push_back(std::atoll(PQgetvalue(r, i, 6)));
        }
        PQclear(r);
        if (int(numbers.size()) != 2 * customerCount)
            std::abort();
        benchmark::DoNotOptimize(texts.data());
    }
}

void BM_ProductList(benchmark::State& state, bool onServer) {
    zelvoDatabase& db = fixture().db(onServer);
    for (auto _ : state) {
        GridTable table = CatalogueStore(db).list(ProductFilter{});
        db.commit();
        if (table.rowCount() != productCount)
            std::abort();
    }
}

void BM_ProductListDirect(benchmark::State& state) {
    PGconn* c = fixture().direct;
    // Both lookup lists are read and thrown away each turn, so their round trips count in the
    // timing.
    prepareDirect(c, "products", "select name from ProductCategory");
    prepareDirect(c, "units", "select name from Unit");
    prepareDirect(
        c, "productlist",
        "select p.oid, p.category, p.name, p.unit, p.price from Product p order by p.category, p.position, p.oid");
    for (auto _ : state) {
        for (const char* lookup : {"products", "units"}) {
            PGresult* l = PQexecPrepared(c, lookup, 0, nullptr, nullptr, nullptr, 0);
            check(l, PGRES_TUPLES_OK);
            PQclear(l);
        }
        PGresult* r = PQexecPrepared(c, "productlist", 0, nullptr, nullptr, nullptr, 0);
        check(r, PGRES_TUPLES_OK);
        // Every column the list shows, as the program keeps them.
        std::vector<std::string> names;
        std::vector<double> prices;
        for (int i = 0, n = PQntuples(r); i < n; ++i) {
            // The oid, category and unit are parsed and summed only so that their parsing is not
            // optimized away.
            benchmark::DoNotOptimize(std::atoll(PQgetvalue(r, i, 0)) + std::atoll(PQgetvalue(r, i, 1)) +
                                     std::atoll(PQgetvalue(r, i, 3)));
            names.emplace_back(PQgetvalue(r, i, 2));
            prices.push_back(number(r, i, 4));
        }
        PQclear(r);
        if (int(names.size()) != productCount)
            std::abort();
        benchmark::DoNotOptimize(prices.data());
    }
}

// --- storing a quotation of 2,000 lines ---

void BM_StoreQuotation(benchmark::State& state, bool onServer) {
    zelvoDatabase& db = fixture().db(onServer);
    const QuotationLines lines = bigQuotation();
    for (auto _ : state) {
        QuotationStore store(db);
        Quotation q;
        q.id = QStringLiteral("BIG");
        // The lines are staged on the quotation before save writes it; save and the commit are
        // timed, the removal is not, so each turn starts from the same database.
        store.stageLines(lines, q);
        const auto saved = store.save(q);
        db.commit();
        state.PauseTiming();
        store.remove(saved);
        db.commit();
        state.ResumeTiming();
    }
}

void BM_StoreQuotationDirect(benchmark::State& state) {
    PGconn* c = fixture().direct;
    // The product parameter is always passed as null; the childs array is given as text such as
    // {12,13}, and the new oid is returned.
    prepareDirect(c, "item",
                  "insert into QuotationItem(price,quantity,product,childs,description,unit)"
                  " values($1,$2,$3,$4,$5,$6) returning oid");
    prepareDirect(c, "quotation",
                  "insert into Quotation(transDate,id,customer,quotationItems,remark,title,discount,status,statusDate)"
                  " values($1,$2,$3,$4,$5,$6,$7,$8,$9) returning oid");
    const QuotationLines lines = bigQuotation();
    std::vector<std::string> descriptions;
    for (const auto& l : lines)
        descriptions.push_back(l.description.toStdString());
    // The highest item oid before any turn, or 1 on an empty table; every item above it is deleted
    // after each turn.
    PGresult* last = PQexec(c, "select coalesce(max(oid), 1) from QuotationItem");
    check(last, PGRES_TUPLES_OK);
    const std::string itemsBefore = PQgetvalue(last, 0, 0);
    PQclear(last);
    for (auto _ : state) {
        // All 2,000 inserts and the quotation run in one transaction; the begin and commit results
        // are freed without a status check.
        PQclear(PQexec(c, "begin"));
        // Children first, as the program writes them: a heading lists the
        // identifiers of the lines under it.
        std::string top = "{";
        // childs holds the current heading's line oids and top the headings' oids, both as array
        // literals built up as the oids arrive.
        std::string childs = "{";
        std::string headingDescription;
        // Inserts one item with price 45.5 and quantity 3, as bigQuotation sets, and returns its
        // new oid as text; a null value pointer makes libpq send SQL NULL.
        auto insertItem = [&](const std::string& description, const std::string& items) {
            const char* v[] = {"45.5", "3", nullptr, items.c_str(), description.c_str(), "平方米"};
            PGresult* r = PQexecPrepared(c, "item", 6, v, nullptr, nullptr, 0);
            check(r, PGRES_TUPLES_OK);
            std::string oid = PQgetvalue(r, 0, 0);
            PQclear(r);
            return oid;
        };
        // Runs at each heading and once at the end: it closes the pending children array and
        // stores the previous heading with it, so a heading followed by 9 lines with oids 101 to
        // 109 is inserted with {101,...,109}; the empty test skips the first call, made before any
        // heading is seen.
        auto flushHeading = [&] {
            if (headingDescription.empty())
                return;
            childs += '}';
            // A comma only once top holds more than its opening brace.
            if (top.size() > 1)
                top += ',';
            top += insertItem(headingDescription, childs);
            childs = "{";
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].level == 0) {
                flushHeading();
                headingDescription = descriptions[i];
            } else {
                if (childs.size() > 1)
                    childs += ',';
                childs += insertItem(descriptions[i], "{}");
            }
        }
        // The last heading has no heading after it, so it is stored here.
        flushHeading();
        top += '}';
        // Date -1, number BIG, no customer, the headings, empty remark and title, no discount,
        // status 0 and status date -1.
        const char* v[] = {"-1", "BIG", nullptr, top.c_str(), "", "", "0", "0", "-1"};
        PGresult* r = PQexecPrepared(c, "quotation", 9, v, nullptr, nullptr, 0);
        check(r, PGRES_TUPLES_OK);
        const std::string oid = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQclear(PQexec(c, "commit"));
        state.PauseTiming();
        // Two statements in one PQexec call, allowed because it takes no parameters: every item
        // added in the turn and the quotation are deleted.
        const std::string cleanup =
            "delete from QuotationItem where oid > " + itemsBefore + "; delete from Quotation where oid=" + oid;
        PQclear(PQexec(c, cleanup.c_str()));
        state.ResumeTiming();
    }
}
} // namespace

// Each list is registered as server, direct, data file in turn, so the three results sit together
// in the report.
BENCHMARK_CAPTURE(BM_QuotationList, server, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotationListDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuotationList, datafile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomerList, server, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomerList, datafile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProductList, server, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductListDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProductList, datafile, false)->Unit(benchmark::kMillisecond);
// Five fixed iterations for each storing benchmark, as every turn writes 2,001 rows.
BENCHMARK_CAPTURE(BM_StoreQuotation, server, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreQuotationDirect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StoreQuotation, datafile, false)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the fixture after the benchmark flags are read and before any timing.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
