// The number helpers on the longest texts an edit holds (32,767 characters):
// each is decided in one pass over the text.
#include "core/formatting.h"

#include <benchmark/benchmark.h>

namespace {
void run(benchmark::State& state, const QString& text) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(groupNumberText(text));
        } catch (const NumberConversionError&) {
        }
    }
}

void BM_DigitsThenLetter(benchmark::State& state) { run(state, QString(32767, QLatin1Char('9')) + QLatin1Char('x')); }
void BM_DashesThenDigit(benchmark::State& state) { run(state, QString(32766, QLatin1Char('-')) + QLatin1Char('1')); }
void BM_LongNumber(benchmark::State& state) {
    run(state, QString(300, QLatin1Char('1')) + QLatin1Char('.') + QString(32000, QLatin1Char('5')));
}
void BM_Price(benchmark::State& state) { run(state, QStringLiteral("1,234,567.89")); }
} // namespace

BENCHMARK(BM_DigitsThenLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DashesThenDigit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Price)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
