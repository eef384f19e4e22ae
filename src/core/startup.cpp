/*
 * Works out where the data lives at start-up: the cleaned start folder, a database name taken from
 * its last part, and the data file inside it, with older files renamed to the expected name first.
 * For a database on a server, it reads the connection settings from an INI file beside the data
 * file. The rest turns open failures into the messages the user is shown, with the server's host,
 * port, user or database filled in where the failure concerns them.
 */
#include "core/startup.h"

#include "core/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString companyName;

QString normalizedStartFolder(const QString& currentFolder) {
    QString f = QDir::cleanPath(QDir(currentFolder).absolutePath());
    // Leaves the root / as it is, since the size must exceed one.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString databaseNameFor(const QString& startFolder) {
    // The text after the last slash: /home/office/Quote gives Quote, while the root / gives
    // nothing and falls back to ZelQuotation.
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

    // The steps run in this order so that each older name ends up as target: ZelQuoation2.zel
    // becomes ZelQuotation.zel only when that is absent, and then becomes target.
    if (QFileInfo::exists(legacy2) && !QFileInfo::exists(legacy))
        QFile::rename(legacy2, legacy);
    if (!QFileInfo::exists(target) && QFileInfo::exists(legacy))
        QFile::rename(legacy, target);
    // Only when neither older name supplied the file is any other .zel file taken.
    if (!QFileInfo::exists(target)) {
        // Name order makes the choice repeatable when several files exist.
        const QStringList others =
            QDir(startFolder)
                .entryList({QStringLiteral("*.zel")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        if (!others.isEmpty())
            QFile::rename(in(others.first()), target);
    }
    // The path is returned whether or not a file now exists there, so a new data file can be made
    // under it.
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
    // Errors other than these three give only the first line.
    default:
        return message;
    }
}

QString connectionFileFor(const QString& startFolder, const QString& baseName) {
    return pathInFolder(startFolder, baseName + QStringLiteral(".zelconn"));
}

std::optional<dbServerConnection> readConnectionFile(const QString& path, QString& error) {
    QFile probe(path);
    // Opened first so that a file that cannot be read gets its own message before QSettings parses
    // it.
    if (!probe.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("無法讀取連線設定檔 %1.").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    probe.close();
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral("連線設定檔 %1 格式錯誤.").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    dbServerConnection c;
    c.host = ini.value(QStringLiteral("host")).toString().trimmed();
    c.database = ini.value(QStringLiteral("database")).toString().trimmed();
    c.user = ini.value(QStringLiteral("user")).toString().trimmed();
    c.sslMode = ini.value(QStringLiteral("sslmode")).toString().trimmed();
    // port defaults to 5432 when the file has none; a value that is not a number leaves portOk
    // false.
    const QString port = ini.value(QStringLiteral("port"), QStringLiteral("5432")).toString().trimmed();
    bool portOk = false;
    c.port = port.toInt(&portOk);
    static const QStringList sslModes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    QStringList missing;
    // Every empty required field is named at once, e.g. host, user.
    for (const auto& [key, value] : {std::pair{"host", c.host}, {"database", c.database}, {"user", c.user}})
        if (value.isEmpty())
            missing << QString::fromLatin1(key);
    // Checks run in this order, so a file missing fields is reported for those before its port or
    // sslmode.
    if (!missing.isEmpty())
        error = QStringLiteral("連線設定檔缺少 %1.").arg(missing.join(QStringLiteral(", ")));
    else if (!portOk || c.port < 1 || c.port > 65535)
        error = QStringLiteral("連線設定檔的 port 不是有效的埠號.");
    else if (!c.sslMode.isEmpty() && !sslModes.contains(c.sslMode))
        error = QStringLiteral("連線設定檔的 sslmode 無效.");
    else
        return c;
    return std::nullopt;
}

QString serverOpenErrorMessage(dbOpenError error, const dbServerConnection& c) {
    const QString message = QStringLiteral("資料庫開啟錯誤.\n");
    switch (error) {
    case dbOpenError::Unreachable:
        return message + QStringLiteral("無法連線到資料庫伺服器 %1:%2.").arg(c.host).arg(c.port);
    case dbOpenError::LoginRefused:
        return message + QStringLiteral("資料庫伺服器拒絕登入, 請檢查使用者 %1 的密碼.").arg(c.user);
    case dbOpenError::NotOurs:
        return message + QStringLiteral("資料庫 %1 不是報價系統的資料庫.").arg(c.database);
    case dbOpenError::NewerVersion:
        return message + QStringLiteral("資料庫由較新版本的報價系統寫入, 請用新版本開啟.");
    default:
        return message +
               QStringLiteral("資料庫伺服器 %1:%2 的資料庫 %3 無法使用.").arg(c.host).arg(c.port).arg(c.database);
    }
}
