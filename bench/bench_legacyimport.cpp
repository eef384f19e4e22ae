// Importing the old program's medium data file (2,000 products, 300
// customers, 200 quotations with 4,074 lines): the whole import into a new
// data file, and the reading and decoding of the old file alone.
#include "legacy/legacyimport.h"
#include "legacy/zelreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// The shared fixtures lie beside the source tree (one level higher for a worktree).
QString medium32() {
    const QString relative = QStringLiteral("shared/fixtures/legacy-zel/medium32.zel");
    QDir above(QStringLiteral(ZQ_SOURCE_DIR));
    while (above.cdUp())
        if (above.exists(relative))
            return above.filePath(relative);
    return {};
}

void importMedium(benchmark::State& state) {
    const QString old = medium32();
    if (old.isEmpty()) {
        state.SkipWithError("medium32.zel not found beside the source tree");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        const LegacyImportResult result = importLegacyFile(old, dir.filePath(QStringLiteral("new.zel")));
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
        benchmark::DoNotOptimize(result.records.size());
    }
}
BENCHMARK(importMedium)->Unit(benchmark::kMillisecond);

void readMedium(benchmark::State& state) {
    const QString old = medium32();
    if (old.isEmpty()) {
        state.SkipWithError("medium32.zel not found beside the source tree");
        return;
    }
    for (auto _ : state) {
        const legacy::ZelFile file = legacy::ZelFile::load(old);
        legacy::TextDecoder decode;
        qsizetype characters = 0;
        for (const legacy::Table& t : file.tables())
            for (const legacy::Record& r : file.rows(t))
                for (const legacy::Field& f : t.fields)
                    if (f.type == legacy::TypeString)
                        characters += decode(r.bytes(&f)).size();
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(readMedium)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
