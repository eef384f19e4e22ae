// Importing a price list of 100,000 products into an empty data file: from a
// workbook (.xlsx, written by the program's own workbook writer) and from a
// CSV file, the whole import (reading, checking, storing, committing), beside
// inserting the same products through the data layer directly in one
// transaction. The goal: the import takes at most 1.5 times the direct
// insert, and grows the process by at most 3 times the file's unpacked size
// (counters "peakGrowthMB" and "unpackedMB"; "ratio" is their quotient).
#include "catalogue/catalogueimport.h"
#include "core/db/schema.h"
#include "core/formatting.h"
#include "printing/fileexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int productCount = 100000;
constexpr int categoryCount = 40;
constexpr int unitCount = 12;

QString categoryName(int i) {
    return QStringLiteral("類別 %1").arg(i % categoryCount);
}
QString unitName(int i) {
    return QStringLiteral("單位%1").arg(i % unitCount);
}
QString description(int i) {
    return QStringLiteral("不銹鋼六角螺絲 M%1 x %2mm (每盒一百粒) 編號 %3").arg(i % 24 + 3).arg(i % 90 + 10).arg(i);
}
double price(int i) {
    return (i % 5000) * 1.25 + 0.5;
}

struct Files {
    QTemporaryDir dir;
    QString xlsx;
    QString csv;
    double xlsxUnpacked = 0; // bytes of its parts unpacked
    double csvBytes = 0;
};

// The price list as the program itself exports a list: the heading row,
// then one row per product, prices as grouped texts.
const Files& files() {
    static const std::unique_ptr<Files> made = [] {
        auto f = std::make_unique<Files>();
        ExportTable table;
        table.columns = 4;
        table.rows.push_back(
            {QStringLiteral("類別"), QStringLiteral("項目"), QStringLiteral("單位"), QStringLiteral("價格")});
        for (int i = 0; i < productCount; ++i)
            table.rows.push_back({categoryName(i), description(i), unitName(i), formatAmount(price(i))});
        f->xlsx = f->dir.filePath(QStringLiteral("list.xlsx"));
        f->csv = f->dir.filePath(QStringLiteral("list.csv"));
        writeXlsx(f->xlsx, table);
        writeCsv(f->csv, table);
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), f->xlsx});
        unzip.waitForFinished();
        const QStringList lines = QString::fromUtf8(unzip.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        f->xlsxUnpacked = lines.last().trimmed().section(QLatin1Char(' '), 0, 0).toDouble();
        f->csvBytes = double(QFile(f->csv).size());
        return f;
    }();
    return *made;
}

// A new, empty data file for each run, opened as the program opens it.
struct DataFile {
    QTemporaryDir dir;
    DataFile() {
        registerSchema();
        mainDatabase.open(QStringLiteral("bench"), dir.filePath(QStringLiteral("bench.zel")));
    }
    ~DataFile() { mainDatabase.close(); }
};

std::int64_t statusBytes(const char* key) {
    std::int64_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, n) == 0)
                kb = std::atoll(line + n);
        std::fclose(f);
    }
    return kb * 1024;
}

// Resets the process's peak resident size to its current size.
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void importFile(benchmark::State& state, const QString& file, double unpacked) {
    std::int64_t growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            DataFile data;
            malloc_trim(0);
            resetPeak();
            const std::int64_t before = statusBytes("VmRSS:");
            state.ResumeTiming();
            const PriceListSheet sheet = readPriceList(file);
            const ImportCheck check = checkImportRows(sheet, *mappingFromHeading(sheet));
            const ImportSummary summary = storeImport(check, DuplicateChoice::Skip);
            state.PauseTiming();
            growth = statusBytes("VmHWM:") - before;
            if (summary.added != productCount)
                state.SkipWithError("not every product was imported");
        }
        state.ResumeTiming();
    }
    state.counters["peakGrowthMB"] = double(growth) / (1024 * 1024);
    state.counters["unpackedMB"] = unpacked / (1024 * 1024);
    state.counters["ratio"] = double(growth) / unpacked;
}

void importXlsx(benchmark::State& state) {
    importFile(state, files().xlsx, files().xlsxUnpacked);
}
BENCHMARK(importXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void importCsv(benchmark::State& state) {
    importFile(state, files().csv, files().csvBytes);
}
BENCHMARK(importCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts of an import alone: reading the file, and checking its rows.
void readXlsx(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readPriceList(files().xlsx).rows.size());
}
BENCHMARK(readXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void readCsv(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readPriceList(files().csv).rows.size());
}
BENCHMARK(readCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void checkRows(benchmark::State& state) {
    const PriceListSheet sheet = readPriceList(files().csv);
    const ImportMapping mapping = *mappingFromHeading(sheet);
    for (auto _ : state)
        benchmark::DoNotOptimize(checkImportRows(sheet, mapping).rows.size());
}
BENCHMARK(checkRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void storeRows(benchmark::State& state) {
    const PriceListSheet sheet = readPriceList(files().csv);
    const ImportCheck check = checkImportRows(sheet, *mappingFromHeading(sheet));
    for (auto _ : state) {
        state.PauseTiming();
        {
            DataFile data;
            state.ResumeTiming();
            benchmark::DoNotOptimize(storeImport(check, DuplicateChoice::Skip).added);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(storeRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same products, their categories and units, written with the data
// layer's insert in one transaction.
void insertDirectly(benchmark::State& state) {
    files(); // the lists are made before, as for the imports
    std::vector<Product> products(productCount);
    for (auto _ : state) {
        state.PauseTiming();
        {
            DataFile data;
            state.ResumeTiming();
            std::vector<dbReference<ProductCategory>> categories;
            for (int i = 0; i < categoryCount; ++i)
                categories.push_back(insert(ProductCategory{categoryName(i), i + 1}));
            std::vector<dbReference<Unit>> units;
            for (int i = 0; i < unitCount; ++i)
                units.push_back(insert(Unit{unitName(i), i + 1}));
            for (int i = 0; i < productCount; ++i)
                insert(Product{description(i), price(i), categories[std::size_t(i % categoryCount)],
                               units[std::size_t(i % unitCount)], i + 1});
            mainDatabase.commit();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(insertDirectly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
