// What the list benchmarks share: the direct side's own connection and its
// texts, and the memory a list window's filled grid holds, measured two
// ways: the grid model's own stores, counted exactly, and the growth of the
// process's resident size while the grid is filled; each beside the size of
// the listed table in the data file (its pages, as SQLite's dbstat counts
// them).
#pragma once

#include "core/db/database.h"
#include "core/db/memory.h"
#include "gui/stringgrid.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// A read-only connection to the data file for the hand-written query, with
// the program's own connection settings (the page cache above all), so that
// both sides read the file from memory alike.
inline sqlite3* openDirect(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, zelvoDatabase::connectionSettings(), nullptr, nullptr, nullptr);
    return db;
}

// A text column of the direct query as it comes: UTF-8 bytes.
inline std::string columnString(sqlite3_stmt* st, int column) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return t ? std::string(t, std::size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// The resident size of this process in bytes.
inline std::int64_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return std::int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// The bytes of the table's pages in the data file.
inline std::int64_t tableBytes(sqlite3* db, const char* table) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select sum(pgsize) from dbstat where name=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    const std::int64_t bytes = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return bytes;
}

// Each iteration empties the grid (`empty`, untimed), then fills it
// (`fill`, timed); the counters give the memory of the last filling.
template <class Empty, class Fill>
void measureFilledGrid(benchmark::State& state, const StringGrid& grid, sqlite3* db, const char* table, Empty empty,
                       Fill fill) {
    std::int64_t grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        empty();
        malloc_trim(0); // what the emptied grid freed is given back, so the growth is the new rows'
        const std::int64_t before = residentBytes();
        state.ResumeTiming();
        fill();
        state.PauseTiming();
        grown = residentBytes() - before;
        state.ResumeTiming();
    }
    const double tableSize = double(tableBytes(db, table));
    const double model = double(grid.gridModel()->table().memoryUsage());
    state.counters["rows"] = grid.rowCount() - 1;
    state.counters["tableMB"] = tableSize / 1e6;
    state.counters["modelMB"] = model / 1e6;
    state.counters["rssMB"] = double(grown) / 1e6;
    state.counters["model/table"] = model / tableSize;
    state.counters["rss/table"] = double(grown) / tableSize;
}

// The memory a list window leaves resident once it is closed: each iteration
// starts with the page cache and the heap given back, then opens the window
// (its constructor lists every record) and closes it again.
template <class OpenAndClose> void measureLeftAfterClose(benchmark::State& state, OpenAndClose openAndClose) {
    std::int64_t left = 0;
    std::int64_t open = 0;
    for (auto _ : state) {
        state.PauseTiming();
        releaseCachedPages(mainDatabase);
        const std::int64_t before = residentBytes();
        state.ResumeTiming();
        openAndClose([&] { open = residentBytes() - before; });
        state.PauseTiming();
        left = residentBytes() - before;
        state.ResumeTiming();
    }
    state.counters["openMB"] = double(open) / 1e6;
    state.counters["leftMB"] = double(left) / 1e6;
}
