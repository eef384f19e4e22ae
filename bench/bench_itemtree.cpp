// A quotation of 5,000 lines over three levels, with blank lines and page
// breaks: building the item tree, storing, loading and deleting it, beside
// the same rows written, read and deleted straight through SQLite's C API;
// and changing one line of trees of growing size and of growing depth.
#include "core/stores/quotationstore.h"
#include "quotations/itemtree.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>

namespace {
// 50 top-level headings × (1 + 9 × (1 + 10)) = 5,000 lines; a blank line
// after every top-level heading and a page break in every level-2 heading.
constexpr int topCount = 50;
constexpr int midCount = 9;
constexpr int leafCount = 10;
constexpr int lineCount = topCount * (1 + midCount * (1 + leafCount));
static_assert(lineCount == 5000);

QuotationItem lineNumber(int i) {
    QuotationItem l;
    l.description = QStringLiteral("水泥沙漿批盪 第%1項 規格 %2mm").arg(i).arg(i % 97);
    l.unit = QStringLiteral("平方米");
    l.quantity = double(1 + i % 7);
    l.price = double(i % 1000) / 4.0;
    return l;
}

// Builds a tree of `tops` top-level headings shaped as above; returns one
// level-3 line in the middle of it.
ItemEntry* buildTree(ItemTree& tree, int tops = topCount) {
    ItemEntry* middle = nullptr;
    int n = 0;
    for (int t = 0; t < tops; ++t) {
        ItemEntry* top = tree.appendLine(lineNumber(n++));
        tree.insertMarker(EntryKind::BlankLine, nullptr);
        for (int m = 0; m < midCount; ++m) {
            ItemEntry* mid = tree.appendLine(lineNumber(n++), top);
            for (int l = 0; l < leafCount; ++l) {
                ItemEntry* leaf = tree.appendLine(lineNumber(n++), mid);
                if (t == tops / 2 && m == midCount / 2 && l == leafCount / 2)
                    middle = leaf;
            }
            tree.insertMarker(EntryKind::NewPage, mid->child(leafCount / 2));
        }
    }
    return middle;
}

// A data file with the full schema, opened by the layer.
struct LayerFile {
    QTemporaryDir dir;
    LayerFile() {
        registerSchema();
        mainDatabase.open(QStringLiteral("bench"), dir.filePath(QStringLiteral("bench.zel")));
    }
    ~LayerFile() { mainDatabase.close(); }
};

// A data file made by the layer (for its schema), then used only directly.
struct DirectFile {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* insertItem = nullptr;
    sqlite3_stmt* selectItem = nullptr;
    sqlite3_stmt* deleteItem = nullptr;
    DirectFile() {
        const QString file = dir.filePath(QStringLiteral("bench.zel"));
        registerSchema();
        mainDatabase.open(QStringLiteral("bench"), file);
        mainDatabase.close();
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // The program's own settings, page cache included: both sides alike.
        sqlite3_exec(db, zelvoDatabase::connectionSettings(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into QuotationItem(price,quantity,product,childs,description,unit) "
                           "values(?,?,?,?,?,?)",
                           -1, &insertItem, nullptr);
        sqlite3_prepare_v2(db, "select price,quantity,product,childs,description,unit from QuotationItem where oid=?",
                           -1, &selectItem, nullptr);
        sqlite3_prepare_v2(db, "delete from QuotationItem where oid=?", -1, &deleteItem, nullptr);
    }
    ~DirectFile() {
        sqlite3_finalize(insertItem);
        sqlite3_finalize(selectItem);
        sqlite3_finalize(deleteItem);
        sqlite3_close(db);
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // The hand-written store: children first, their identifiers in the parent.
    oid_t store(const ItemEntry& e) {
        if (e.kind() == EntryKind::BlankLine)
            return 0;
        if (e.kind() == EntryKind::NewPage)
            return 1;
        std::vector<oid_t> childs;
        childs.reserve(std::size_t(e.childCount()));
        for (int i = 0; i < e.childCount(); ++i)
            childs.push_back(store(*e.child(i)));
        const QuotationItem& l = e.line();
        sqlite3_bind_double(insertItem, 1, double(l.price));
        sqlite3_bind_double(insertItem, 2, double(l.quantity));
        sqlite3_bind_null(insertItem, 3);
        sqlite3_bind_blob(insertItem, 4, childs.empty() ? "" : static_cast<const void*>(childs.data()),
                          int(childs.size() * sizeof(oid_t)), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insertItem, 5, l.description.utf16(), int(l.description.size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(insertItem, 6, l.unit.utf16(), int(l.unit.size() * 2), SQLITE_STATIC);
        sqlite3_step(insertItem);
        sqlite3_reset(insertItem);
        return sqlite3_last_insert_rowid(db);
    }

    struct Node {
        QuotationItem item;
        std::vector<Node> children;
    };
    // The hand-written load: every record by its identifier, recursively.
    void load(oid_t oid, std::vector<Node>& into) {
        Node& n = into.emplace_back();
        if (oid <= 1)
            return;
        sqlite3_bind_int64(selectItem, 1, oid);
        sqlite3_step(selectItem);
        n.item.price = sqlite3_column_double(selectItem, 0);
        n.item.quantity = sqlite3_column_double(selectItem, 1);
        const auto* blob = sqlite3_column_blob(selectItem, 3);
        std::vector<oid_t> childs(std::size_t(sqlite3_column_bytes(selectItem, 3)) / sizeof(oid_t));
        if (!childs.empty())
            std::memcpy(childs.data(), blob, childs.size() * sizeof(oid_t));
        n.item.description = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(selectItem, 4)),
                                                sqlite3_column_bytes16(selectItem, 4) / 2);
        n.item.unit = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(selectItem, 5)),
                                         sqlite3_column_bytes16(selectItem, 5) / 2);
        sqlite3_reset(selectItem);
        for (oid_t c : childs)
            load(c, n.children);
    }

    // The hand-written delete: read the children, delete them, then the record.
    void remove(oid_t oid) {
        if (oid <= 1)
            return;
        sqlite3_bind_int64(selectItem, 1, oid);
        sqlite3_step(selectItem);
        const auto* blob = sqlite3_column_blob(selectItem, 3);
        std::vector<oid_t> childs(std::size_t(sqlite3_column_bytes(selectItem, 3)) / sizeof(oid_t));
        if (!childs.empty())
            std::memcpy(childs.data(), blob, childs.size() * sizeof(oid_t));
        sqlite3_reset(selectItem);
        for (oid_t c : childs)
            remove(c);
        sqlite3_bind_int64(deleteItem, 1, oid);
        sqlite3_step(deleteItem);
        sqlite3_reset(deleteItem);
    }

    std::vector<oid_t> storeAll(const ItemTree& tree) {
        std::vector<oid_t> top;
        for (int i = 0; i < tree.topLevelCount(); ++i)
            top.push_back(store(*tree.topLevel(i)));
        return top;
    }
};

void BM_Build(benchmark::State& state) {
    for (auto _ : state) {
        ItemTree tree;
        buildTree(tree);
        benchmark::DoNotOptimize(tree.total());
    }
    state.counters["lines"] = lineCount;
}

// Storing into an empty quotation: 5,000 inserts in the open transaction,
// rolled back outside the timing.
void BM_StoreLayer(benchmark::State& state) {
    LayerFile f;
    ItemTree tree;
    buildTree(tree);
    for (auto _ : state) {
        Quotation q;
        QuotationStore().stageLines(tree.lines(), q);
        state.PauseTiming();
        mainDatabase.rollback();
        state.ResumeTiming();
    }
}

void BM_StoreDirect(benchmark::State& state) {
    DirectFile f;
    ItemTree tree;
    buildTree(tree);
    for (auto _ : state) {
        f.exec("begin");
        benchmark::DoNotOptimize(f.storeAll(tree));
        state.PauseTiming();
        f.exec("rollback");
        state.ResumeTiming();
    }
}

// Saving a changed quotation: the old 5,000 records deleted, 5,000 new ones.
void BM_ResaveLayer(benchmark::State& state) {
    LayerFile f;
    ItemTree tree;
    buildTree(tree);
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    mainDatabase.commit();
    for (auto _ : state) {
        Quotation again = q;
        QuotationStore().stageLines(tree.lines(), again);
        state.PauseTiming();
        mainDatabase.rollback();
        state.ResumeTiming();
    }
}

void BM_LoadLayer(benchmark::State& state) {
    LayerFile f;
    ItemTree source;
    buildTree(source);
    Quotation q;
    QuotationStore().stageLines(source.lines(), q);
    mainDatabase.commit();
    ItemTree tree;
    for (auto _ : state) {
        tree.assign(QuotationStore().lines(q));
        benchmark::DoNotOptimize(tree.total());
    }
}

void BM_LoadDirect(benchmark::State& state) {
    DirectFile f;
    ItemTree source;
    buildTree(source);
    f.exec("begin");
    const std::vector<oid_t> top = f.storeAll(source);
    f.exec("commit");
    f.exec("begin");
    for (auto _ : state) {
        std::vector<DirectFile::Node> nodes;
        for (oid_t oid : top)
            f.load(oid, nodes);
        benchmark::DoNotOptimize(nodes.data());
    }
    f.exec("commit");
}

void BM_DeleteLayer(benchmark::State& state) {
    LayerFile f;
    ItemTree tree;
    buildTree(tree);
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    mainDatabase.commit();
    for (auto _ : state) {
        QuotationStore().removeLines(q.quotationItems);
        state.PauseTiming();
        mainDatabase.rollback();
        state.ResumeTiming();
    }
}

void BM_DeleteDirect(benchmark::State& state) {
    DirectFile f;
    ItemTree tree;
    buildTree(tree);
    f.exec("begin");
    const std::vector<oid_t> top = f.storeAll(tree);
    f.exec("commit");
    for (auto _ : state) {
        f.exec("begin");
        for (oid_t oid : top)
            f.remove(oid);
        state.PauseTiming();
        f.exec("rollback");
        state.ResumeTiming();
    }
}

// Changing one level-3 line (its quantity and price) in trees of 10 to 1,000
// top-level headings (1,000 to 100,000 lines). Each sum above the line is
// taken afresh from what it holds, so the cost grows with the entries beside
// its ancestors (the top level's 2 × headings above all): some 0.1 µs of CPU
// at 1,000 lines and 8 µs at 100,000, against some 20 ns when sums were
// adjusted by differences (which left residues).
void BM_EditOneLine(benchmark::State& state) {
    ItemTree tree;
    ItemEntry* line = buildTree(tree, int(state.range(0)));
    QuotationItem a = line->line();
    QuotationItem b = a;
    b.quantity += 1;
    bool flip = false;
    for (auto _ : state) {
        tree.changeLine(line, flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(tree.total());
    }
    state.counters["lines"] = double(int(state.range(0)) * (lineCount / topCount));
}

// Changing the line at the bottom of a chain of 1 to 300 levels beside the
// 5,000-line quotation (drag and drop can make trees that deep): the cost
// grows with the depth, one ancestor per level, over the top level's sum.
void BM_EditAtDepth(benchmark::State& state) {
    ItemTree tree;
    buildTree(tree);
    ItemEntry* line = nullptr;
    for (int d = 0; d < int(state.range(0)); ++d)
        line = tree.appendLine(lineNumber(d), line);
    QuotationItem a = line->line();
    QuotationItem b = a;
    b.quantity += 1;
    bool flip = false;
    for (auto _ : state) {
        tree.changeLine(line, flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(tree.total());
    }
    state.counters["depth"] = double(line->level());
}
} // namespace

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResaveLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditOneLine)->Arg(10)->Arg(50)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EditAtDepth)->Arg(1)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
