// The statistics of five years of 50,000 quotations of 20 line records each
// (quotationbenchfile.h) against one hand-written query on
// SQLite's C API that adds up the same months, customers and figures in the
// same run; and the statistics window shown on that file, for its default
// period (the last 12 months) and for all five years.
// The stored item arrays are not readable by SQL, so the direct side, like
// the store, finds the amounts of the top-level lines by their identifiers
// with one prepared statement, and adds up as it reads.
#include "core/db/schema.h"
#include "gui/seams.h"
#include "quotationbenchfile.h"
#include "quotations/quotationstatistics.h"
#include "quotations/statisticsform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <unordered_map>

namespace {

// What the hand-written side adds up: per month (year * 12 + month - 1) the
// accepted, lost and waiting totals; per customer its count, accepted count
// and total; and the figures.
struct DirectTotals {
    std::map<int, std::array<double, 3>> months;
    struct Customer {
        std::string name;
        bool removed = false;
        int count = 0;
        int accepted = 0;
        double quoted = 0;
    };
    std::unordered_map<std::int64_t, Customer> customers;
    int count = 0;
    int accepted = 0;
    double quoted = 0;
    double acceptedAmount = 0;
};

DirectTotals directStatistics(sqlite3* db, std::int64_t from, std::int64_t to) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select q.transDate, q.status, q.discount, q.quotationItems, c.oid, c.name, c.removed"
                       " from Quotation q left join Customer c on c.oid=q.customer"
                       " where q.transDate between ? and ?",
                       -1, &st, nullptr);
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "select quantity*price from QuotationItem where oid=?", -1, &lookup, nullptr);
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, to);
    DirectTotals t;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double amount = directQuotationAmount(st, 2, 3, lookup);
        const time_t stamp = time_t(sqlite3_column_int64(st, 0));
        tm local{};
        localtime_r(&stamp, &local);
        const int status = sqlite3_column_int(st, 1);
        const bool accepted = status == 2;
        t.months[(local.tm_year + 1900) * 12 + local.tm_mon][accepted ? 0 : status == 3 ? 1 : 2] += amount;
        ++t.count;
        t.quoted += amount;
        if (accepted) {
            ++t.accepted;
            t.acceptedAmount += amount;
        }
        if (sqlite3_column_type(st, 4) != SQLITE_NULL) {
            DirectTotals::Customer& c = t.customers[sqlite3_column_int64(st, 4)];
            if (c.count == 0) {
                c.name = columnString(st, 5);
                c.removed = sqlite3_column_int(st, 6) != 0;
            }
            ++c.count;
            c.quoted += amount;
            c.accepted += accepted;
        }
    }
    sqlite3_finalize(lookup);
    sqlite3_finalize(st);
    return t;
}

const DateSpan fiveYears{benchNow.date().addYears(-5), benchNow.date()};

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

// Both sides must find the same months, figures and ten customers.
void checkSame(const QuotationStatistics& s, const DirectTotals& d) {
    bool same = s.figures.count == d.count && s.figures.acceptedCount == d.accepted &&
                near(s.figures.quoted, d.quoted) && near(s.figures.accepted, d.acceptedAmount);
    for (const MonthTotals& m : s.months) {
        const auto found = d.months.find(m.month.year() * 12 + m.month.month() - 1);
        const std::array<double, 3> e = found == d.months.end() ? std::array<double, 3>{} : found->second;
        same = same && near(m.accepted, e[0]) && near(m.lost, e[1]) && near(m.waiting, e[2]);
    }
    std::vector<const DirectTotals::Customer*> ranked;
    for (const auto& [oid, c] : d.customers)
        ranked.push_back(&c);
    std::sort(ranked.begin(), ranked.end(), [](auto a, auto b) { return a->quoted > b->quoted; });
    same = same && s.topCustomers.size() == std::min<std::size_t>(10, ranked.size());
    for (std::size_t i = 0; same && i < s.topCustomers.size(); ++i)
        same = s.topCustomers[i].name.toStdString() == ranked[i]->name && s.topCustomers[i].count == ranked[i]->count &&
               near(s.topCustomers[i].quoted, ranked[i]->quoted);
    if (!same) {
        std::fprintf(stderr, "the statistics and the direct query differ\n");
        std::abort();
    }
}

void BM_Statistics(benchmark::State& state) {
    quotationBenchFile();
    checkSame(quotationStatistics(fiveYears),
              directStatistics(quotationBenchFile().direct, rangeStart(fiveYears.from), rangeEnd(fiveYears.to)));
    int count = 0;
    for (auto _ : state) {
        const QuotationStatistics s = quotationStatistics(fiveYears);
        mainDatabase.commit();
        count = s.figures.count;
    }
    state.counters["quotations"] = count;
}

void BM_DirectQuery(benchmark::State& state) {
    sqlite3* db = quotationBenchFile().direct;
    int count = 0;
    for (auto _ : state) {
        const DirectTotals t = directStatistics(db, rangeStart(fiveYears.from), rangeEnd(fiveYears.to));
        count = t.count;
        benchmark::DoNotOptimize(t.quoted);
    }
    state.counters["quotations"] = count;
}

// The window built, its statistics added up, shown and painted once.
void showWindow(benchmark::State& state, bool allYears) {
    quotationBenchFile();
    for (auto _ : state) {
        TStatisticsForm form;
        if (allYears) {
            form.fromDate->setDate(fiveYears.from);
            form.toDate->setDate(fiveYears.to);
            form.period->setCurrentIndex(int(StatisticsPeriod::DateRange));
        }
        form.show();
        QApplication::processEvents();
        form.repaint();
        benchmark::DoNotOptimize(form.statistics().figures.count);
        state.counters["quotations"] = form.statistics().figures.count;
    }
}
} // namespace

BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showWindow, last12Months, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showWindow, fiveYears, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
