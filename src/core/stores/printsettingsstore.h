// The settings the printing windows keep in one-record tables: the column
// widths of the quotation editor's item tree, the quotation's print options
// with its company line, and the paper of the print preview. They run in the
// open transaction; committing or rolling back stays the caller's.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <optional>

class PrintSettingsStore {
public:
    explicit PrintSettingsStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    // Each: the stored record (the first, should a file hold more); none
    // before the first save. The column widths and the paper are the seat's
    // own (core/stores/seatsettings.h); the print options the company's.
    std::optional<TreeColumnWidth> columnWidths() const;
    std::optional<QuotationConfig> quotationConfig() const;
    std::optional<PrintPreviewSetup> previewSetup() const;

    // Each: updates the stored record, or inserts the first.
    void save(const TreeColumnWidth& widths);
    void save(const QuotationConfig& config);
    void save(const PrintPreviewSetup& setup);

private:
    zelvoDatabase& db_;
};
