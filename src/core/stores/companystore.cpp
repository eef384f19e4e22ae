/*
 * Renames the company by setting regName on the first AboutConfig record through an update cursor,
 * then returns the value held in that cursor after update().
 */
#include "core/stores/companystore.h"

#include "core/db/schema.h"

CompanyStore::CompanyStore(zelvoDatabase& db) : db_(db) {}

std::optional<QString> CompanyStore::rename(const QString& name) {
    dbCursor<AboutConfig> about(dbCursorForUpdate, db_);
    if (about.select() == 0)
        return std::nullopt;
    about->regName = name;
    about.update();
    return about->regName;
}
