// The automatic backup settings: the one BackupRecord of the data file, which
// the backup window edits and the automatic backups read and move on (the
// archive counter, the day of the last daily backup). Writes are left pending
// in the open transaction; the caller commits.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <optional>

class BackupSettingsStore {
public:
    explicit BackupSettingsStore(zelvoDatabase& db = mainDatabase);

    // The settings (the first record, should a file hold more); nothing when
    // the table is empty.
    std::optional<BackupRecord> load();
    // The settings, after inserting `defaults` as them when there are none.
    BackupRecord loadOrInsert(const BackupRecord& defaults);
    // As loadOrInsert, with the settings held against the other seats of a
    // server until the commit: two seats starting or closing at the same
    // moment take turns, so that one day's backup is made once and no two
    // archives get the same number.
    BackupRecord loadForChange(const BackupRecord& defaults);
    // Updates the settings record, or inserts it when there is none.
    void save(const BackupRecord& record);

private:
    zelvoDatabase& db_;
};
