// The business's own name, shown on the main window and printed on every
// page: the regName of the one AboutConfig record.
#pragma once

#include "core/db/database.h"

#include <QString>

#include <optional>

class CompanyStore {
public:
    explicit CompanyStore(zelvoDatabase& db = mainDatabase);

    // Sets the stored name and returns it as stored; nothing (and nothing
    // written) when the file has no AboutConfig record. Not committed.
    std::optional<QString> rename(const QString& name);

private:
    zelvoDatabase& db_;
};
