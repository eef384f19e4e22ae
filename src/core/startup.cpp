#include "core/startup.h"

#include "core/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString companyName;

QString normalizedStartFolder(const QString& currentFolder) {
    QString f = QDir::cleanPath(QDir(currentFolder).absolutePath());
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString databaseNameFor(const QString& startFolder) {
    const QString last = startFolder.mid(startFolder.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? QStringLiteral("ZelQuotation") : last;
}

QString pathInFolder(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString resolveDataFile(const QString& startFolder, const QString& baseName) {
    const auto in = [&](const QString& name) { return pathInFolder(startFolder, name); };
    const QString legacy = in(QStringLiteral("ZelQuotation.zel"));
    const QString legacy2 = in(QStringLiteral("ZelQuoation2.zel"));
    const QString target = in(baseName + QStringLiteral(".zel"));

    if (QFileInfo::exists(legacy2) && !QFileInfo::exists(legacy))
        QFile::rename(legacy2, legacy);
    if (!QFileInfo::exists(target) && QFileInfo::exists(legacy))
        QFile::rename(legacy, target);
    if (!QFileInfo::exists(target)) {
        // Name order makes the choice repeatable when several files exist.
        const QStringList others =
            QDir(startFolder)
                .entryList({QStringLiteral("*.zel")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        if (!others.isEmpty())
            QFile::rename(in(others.first()), target);
    }
    return target;
}

QString readOnlyUpgradeMessage() {
    return QStringLiteral(
        "資料庫開啟錯誤.\n資料檔由舊版本的報價系統寫入, 需要更新, 但資料檔唯讀; 請讓資料檔可以寫入後再開啟.");
}

QString openErrorMessage(dbOpenError error) {
    const QString message = QStringLiteral("資料庫開啟錯誤.");
    switch (error) {
    case dbOpenError::NewerVersion:
        return message + QStringLiteral("\n資料檔由較新版本的報價系統寫入, 請用新版本開啟.");
    case dbOpenError::Damaged:
        return message + QStringLiteral("\n資料檔已損壞, 請還原備份.");
    case dbOpenError::InUse:
        return message + QStringLiteral("\n資料檔正被另一個報價系統使用.");
    default:
        return message;
    }
}
