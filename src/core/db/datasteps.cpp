/*
 * Brings the records of an older data file up to currentDataVersion, one step at a time, keyed on
 * the version stored in the AboutConfig record. upgradeData first inserts that record at version 1
 * when the table is empty. The if-blocks then run in order, so a file at version 2 passes through
 * steps 3, 4 and 5 in one call. dataNeedsUpgrade tests the same condition without changing
 * anything.
 */
#include "core/db/datasteps.h"

#include "core/db/schema.h"

const QString defaultCompanyName = QStringLiteral("示範有限公司");

namespace {
// 2 to 3: positions 1, 2, 3 ... in storage order, table by table.
template <class T> void renumberPositions() {
    dbCursor<T> c(dbCursorForUpdate);
    const int n = c.select();
    for (int i = 0; i < n; ++i) {
        c.moveToIndex(i);
        c->position = i + 1;
        c.update();
    }
}

// 3 to 4: each item's texts from its product. An item whose product or unit
// is missing keeps empty texts.
void copyItemTextsFromProducts() {
    dbCursor<QuotationItem> items(dbCursorForUpdate);
    zelvoCursor<Product> product;
    zelvoCursor<Unit> unit;
    const int n = items.select();
    for (int i = 0; i < n; ++i) {
        items.moveToIndex(i);
        // Both texts are cleared before the lookups, so a failed lookup leaves them empty instead
        // of keeping what was stored.
        items->description.clear();
        items->unit.clear();
        if (product.at(items->product)) {
            items->description = product->name;
            if (unit.at(product->unit))
                items->unit = unit->name;
        }
        items.update();
    }
}

void stampQuotationsNow() {
    // The time is taken once, before the loop, so every quotation gets the same transDate.
    const dbDateTime now = dbDateTime::current();
    dbCursor<Quotation> q(dbCursorForUpdate);
    const int n = q.select();
    for (int i = 0; i < n; ++i) {
        q.moveToIndex(i);
        q->transDate = now;
        q.update();
    }
}
} // namespace

bool dataNeedsUpgrade() {
    dbCursor<AboutConfig> about;
    // about->version is read only when select found a row; on an empty table the || stops at the
    // count.
    return about.select() == 0 || about->version < currentDataVersion;
}

QString upgradeData(const std::function<void()>& openHelpIndex) {
    {
        // This read-only probe ends with its block, before the cursor for update opens.
        dbCursor<AboutConfig> probe;
        if (probe.select() == 0)
            insert(AboutConfig{defaultCompanyName, 1});
    }
    dbCursor<AboutConfig> about(dbCursorForUpdate);
    about.select();
    // Each step first records its new version, then changes the data.
    if (about->version == 1) {
        about->version = 2;
        about->regName = defaultCompanyName;
        about.update();
        if (openHelpIndex)
            openHelpIndex();
    }
    if (about->version == 2) {
        about->version = 3;
        about.update();
        renumberPositions<Product>();
        renumberPositions<ProductCategory>();
        renumberPositions<Unit>();
        renumberPositions<CustomerCategory>();
    }
    if (about->version == 3) {
        about->version = 4;
        about.update();
        copyItemTextsFromProducts();
    }
    if (about->version == 4) {
        // Step 4 jumps straight to currentDataVersion (5), narrowed with a cast to std::int16_t.
        about->version = std::int16_t(currentDataVersion);
        about.update();
        stampQuotationsNow();
    }
    return about->regName;
}
