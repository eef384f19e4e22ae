/*
 * Helpers shared by the backup settings and the automatic backups: the default record, the time of
 * day kept inside a date-time, the once-a-day test and the rotation of archive numbers.
 * defaultBackupSettings and withTimeOfDay read now through currentClock(); startOfDay and
 * dailyBackupDue take now as an argument, so callers decide which moment counts.
 */
#include "maintenance/backupschedule.h"

#include "core/clock.h"
#include "core/startfolder.h"

BackupRecord defaultBackupSettings() {
    BackupRecord r;
    r.lastBackupDate = startOfDay(currentClock().now());
    r.everytime = false;
    r.everyday = true;
    r.everyhour = false;
    r.hour = 1;
    r.totalBackup = startFolder().endsWith(QStringLiteral("db")) ? 3 : 7;
    r.lastBackup = 0;
    r.backupPath = false;
    r.backupPath2 = false;
    r.isEveryTime = false;
    return r;
}

QString timeOfDayText(dbDateTime value) {
    if (!value.isValid())
        return QStringLiteral("00:00");
    const QTime t = value.toDateTime().time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

dbDateTime withTimeOfDay(dbDateTime value, const QString& text) {
    if (text.size() < 3 || text[2] != QLatin1Char(':'))
        return value;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = text.mid(0, 2).trimmed().toInt(&hourOk);
    const int minute = text.mid(3, 2).trimmed().toInt(&minuteOk);
    // Example: "12:59" gives 12:59:59 and "08:30" gives 08:30:00. An hour of 24 or a minute of 60
    // makes an invalid QTime, and the value comes back unchanged.
    const QTime time(hour, minute, minute == 59 ? 59 : 0);
    if (!hourOk || !minuteOk || !time.isValid())
        return value;
    const QDateTime base = value.isValid() ? value.toDateTime() : currentClock().now();
    return dbDateTime::fromDateTime(QDateTime(base.date(), time));
}

dbDateTime startOfDay(const QDateTime& now) {
    return dbDateTime::fromDateTime(now.date().startOfDay());
}

bool dailyBackupDue(dbDateTime lastBackupDate, const QDateTime& now) {
    // A record that never had a date has never been backed up daily.
    if (!lastBackupDate.isValid())
        return true;
    return lastBackupDate.toDateTime().date() != now.date();
}

QString automaticArchiveName(const QString& databaseName, int number, bool atExit) {
    return databaseName + QString::number(number) + (atExit ? QStringLiteral("T.zbf") : QStringLiteral(".zbf"));
}

// Example with total 3: 0 gives 1, 1 gives 2, 2 gives 0, and a counter of 5 gives (5 + 1) % 3 = 0.
// A total of 0 or less always gives 0.
int nextBackupNumber(int n, int total) {
    return total > 0 ? (n + 1) % total : 0;
}
