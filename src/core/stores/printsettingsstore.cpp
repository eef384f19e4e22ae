/*
 * Reads and writes the printing windows' one-record settings. Column widths and preview paper go
 * through loadSeatRecord and saveSeatRecord. The quotation options go through the local
 * firstRecord and updateOrInsert, which act on the first record of the table.
 */
#include "core/stores/printsettingsstore.h"

#include "core/stores/seatsettings.h"

namespace {
template <class T> std::optional<T> firstRecord(zelvoDatabase& db) {
    dbCursor<T> cursor(dbCursorViewOnly, db);
    if (cursor.select() > 0)
        return std::move(cursor.record);
    return std::nullopt;
}

template <class T> void updateOrInsert(zelvoDatabase& db, const T& record) {
    dbCursor<T> cursor(dbCursorForUpdate, db);
    // Only the selected record is overwritten; any further records in the table stay as they were.
    if (cursor.select() > 0) {
        cursor.record = record;
        cursor.update();
    } else {
        insert(record, db);
    }
}
} // namespace

std::optional<TreeColumnWidth> PrintSettingsStore::columnWidths() const {
    return loadSeatRecord<TreeColumnWidth>(db_);
}

std::optional<QuotationConfig> PrintSettingsStore::quotationConfig() const {
    return firstRecord<QuotationConfig>(db_);
}

std::optional<PrintPreviewSetup> PrintSettingsStore::previewSetup() const {
    return loadSeatRecord<PrintPreviewSetup>(db_);
}

void PrintSettingsStore::save(const TreeColumnWidth& widths) {
    saveSeatRecord(db_, widths);
}

void PrintSettingsStore::save(const QuotationConfig& config) {
    updateOrInsert(db_, config);
}

void PrintSettingsStore::save(const PrintPreviewSetup& setup) {
    saveSeatRecord(db_, setup);
}
