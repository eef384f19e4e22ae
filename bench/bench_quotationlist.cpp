// The quotation list's search against one hand-written query on SQLite's C
// API that returns the same rows and amounts: 50,000 quotations over five
// years, 20 line records each (five headings of three lines), a third with a
// net amount. The default search (the last 30 days), every quotation of the
// five years (time and the memory the filled grid holds), and a
// customer-name search over the five years. The list side is the whole of
// searchQuotations: the query, the amounts and the grid filled.
// The stored item arrays are not readable by SQL, so the direct side, like
// the list, finds the amounts of the top-level lines by their identifiers
// with one prepared statement.
#include "core/db/schema.h"
#include "core/formatting.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"
#include "listbench.h"
#include "quotationbenchfile.h"
#include "quotations/quotationlistform.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {
// Matches 第12號, 第120號 .. 第129號 and none beyond: 11 customers of 1000.
const char* const customerSearch = "第12";

struct DirectRow {
    std::int64_t id;
    std::int64_t date;
    std::string number;
    std::string customer;
    std::string title;
    double amount;
};

// The query as one would write it by hand, the name pattern bound when given.
std::vector<DirectRow> directSearch(sqlite3* db, std::int64_t from, std::int64_t to, const char* customerPart) {
    std::string sql = "select q.oid, q.transDate, q.id, case when q.customer is null then '非客戶' else c.name end,"
                      " q.title, q.discount, q.quotationItems from Quotation q left join Customer c on "
                      "c.oid=q.customer where q.transDate between ? and ?";
    if (customerPart)
        sql += " and q.customer is not null and c.name like ?";
    sql += " order by q.transDate desc, q.oid desc";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "select quantity*price from QuotationItem where oid=?", -1, &lookup, nullptr);
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, to);
    const std::string pattern = customerPart ? std::string("%") + customerPart + "%" : std::string();
    if (customerPart)
        sqlite3_bind_text(st, 3, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
    std::vector<DirectRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double amount = directQuotationAmount(st, 5, 6, lookup);
        rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), columnString(st, 2),
                        columnString(st, 3), columnString(st, 4), amount});
    }
    sqlite3_finalize(lookup);
    sqlite3_finalize(st);
    return rows;
}

// Both sides must list the same quotations, texts and amounts, in the same order.
void checkSameRows(TQuotationListForm& form, const char* customerPart) {
    const std::vector<DirectRow> direct = directSearch(quotationBenchFile().direct, rangeStart(form.fromDate->date()),
                                                       rangeEnd(form.toDate->date()), customerPart);
    const QString dateFormat = shortDateFormat();
    bool same = form.grid->rowCount() - 1 == int(direct.size()) && !direct.empty();
    for (int row = 1; same && row < form.grid->rowCount(); ++row) {
        const DirectRow& d = direct[std::size_t(row - 1)];
        same = form.grid->cells(0, row).toLongLong() == d.id &&
               form.grid->cells(1, row) == dbDateTime(d.date).toDateTime().date().toString(dateFormat) &&
               form.grid->cells(2, row) == QString::fromStdString(d.number) &&
               form.grid->cells(3, row) == QString::fromStdString(d.customer) &&
               form.grid->cells(4, row) == QString::fromStdString(d.title) &&
               form.grid->cells(6, row) == formatFixed(d.amount, -1);
    }
    if (!same) {
        std::fprintf(stderr, "the list and the direct query differ\n");
        std::abort();
    }
}

// The list searched from `from` to today, by a part of the customer's name
// when given, checked against the direct query first.
void runList(benchmark::State& state, const QDate& from, const char* customerPart) {
    quotationBenchFile();
    TQuotationListForm form;
    form.fromDate->setDate(from);
    form.customer->setText(QString::fromUtf8(customerPart ? customerPart : ""));
    form.searchQuotations();
    checkSameRows(form, customerPart);
    for (auto _ : state)
        form.searchQuotations();
    state.counters["rows"] = form.grid->rowCount() - 1;
}

void runDirect(benchmark::State& state, const QDate& from, const char* customerPart) {
    sqlite3* db = quotationBenchFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto rows = directSearch(db, rangeStart(from), rangeEnd(benchNow.date()), customerPart);
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}

// The default range, every quotation, and one customer's over five years.
const QDate last30Days = benchNow.date().addDays(-30);
const QDate beforeAll = benchNow.date().addYears(-6);
const QDate fiveYears = benchNow.date().addYears(-5);

// The memory of the grid filled with all 50,000 quotations; emptied between
// fillings by a title search that finds nothing.
void BM_SearchAllListMemory(benchmark::State& state) {
    quotationBenchFile();
    TQuotationListForm form;
    form.fromDate->setDate(beforeAll);
    measureFilledGrid(
        state, *form.grid, quotationBenchFile().direct, "Quotation",
        [&form] {
            form.title->setText(QStringLiteral("沒有這個工程"));
            form.searchQuotations();
        },
        [&form] {
            form.title->clear();
            form.searchQuotations();
        });
}

// What stays resident after the list of all quotations was open.
void BM_SearchAllListLeftAfterClose(benchmark::State& state) {
    quotationBenchFile();
    measureLeftAfterClose(state, [](const auto& whileOpen) {
        TQuotationListForm form;
        form.fromDate->setDate(beforeAll);
        form.searchQuotations();
        whileOpen();
    });
}
} // namespace

BENCHMARK_CAPTURE(runList, 30days, last30Days, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, 30days, last30Days, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runList, all, beforeAll, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, all, beforeAll, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllListMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchAllListLeftAfterClose)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(runList, customer, fiveYears, customerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, customer, fiveYears, customerSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
