// The rules of the backup settings without widgets: the backup time of day
// kept in lastBackupDate, the daily test and the names of automatic archives.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QString>

// The settings of a data file that has none yet: the daily backup on, dated
// today (so the first one is due tomorrow), 7 archives kept, or 3 when the
// start folder ends in "db".
BackupRecord defaultBackupSettings();
// The time of day of a date-time as "hh:mm"; "00:00" when it is unset.
QString timeOfDayText(dbDateTime value);
// The date-time with the time of day written as "hh:mm" (a ":" as the third
// character): same day, that hour and minute, seconds 0 (59 when the minute
// is 59). An unset value first becomes now (the clock seam). A text that is
// not such a time leaves the value as it was.
dbDateTime withTimeOfDay(dbDateTime value, const QString& text);
// Local midnight at the start of the day of `now`.
dbDateTime startOfDay(const QDateTime& now);
// Whether the daily backup is due: the calendar day of lastBackupDate (local
// time) differs from today's. Only the day counts, in either direction; an
// unset date is due.
bool dailyBackupDue(dbDateTime lastBackupDate, const QDateTime& now);
// The file name of automatic archive n: D + n + ".zbf", or D + n + "T.zbf"
// for an exit backup.
QString automaticArchiveName(const QString& databaseName, int number, bool atExit);
// The number after n when `total` numbers rotate (0 ... total - 1). A counter
// at or above a lowered total is used once more, then wraps.
int nextBackupNumber(int n, int total);
