/*
 * Turns failures into the text the user reads. A database exception gets a Chinese meaning for
 * SQLite's common failures, with its own text on the next line. An errno value gets a Chinese
 * meaning with strerror's wording in parentheses. A number conversion error already carries its
 * own prepared message. exceptionText picks the branch by the exception's dynamic type, and
 * anything else falls back to what().
 */
#include "core/errortext.h"

#include "core/db/database.h"
#include "core/formatting.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace {
// What the common failures of the data file mean to the user; SQLite's own
// English text follows on the next line for whoever looks into it.
QString databaseFailureText(int code) {
    // Extended result codes keep the primary code in their low byte, so masking with 0xff lets an
    // extended code such as a specific I/O error match its primary case. An unknown code yields an
    // empty string, which makes exceptionText show the detail alone.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁碟已滿, 不能儲存資料.");
    case SQLITE_READONLY:
        return readOnlyMessage();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("資料庫正被其他程式使用, 請稍後再試.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("資料庫已損壞, 請從備份還原.");
    case SQLITE_IOERR:
        return QStringLiteral("讀寫資料庫時發生錯誤.");
    default:
        return QString();
    }
}
} // namespace

QString systemErrorText(int errnum) {
    QString meaning;
    switch (errnum) {
    case ENOENT:
        meaning = QStringLiteral("找不到該檔案或目錄");
        break;
    case EACCES:
    case EPERM:
        meaning = QStringLiteral("沒有存取權限");
        break;
    case ENOSPC:
        meaning = QStringLiteral("裝置上已無空間");
        break;
    case EROFS:
        meaning = QStringLiteral("檔案系統唯讀");
        break;
    case EISDIR:
        meaning = QStringLiteral("這是一個資料夾");
        break;
    case ENOTDIR:
        meaning = QStringLiteral("路徑中有一部分不是資料夾");
        break;
    case EXDEV:
        meaning = QStringLiteral("不能跨磁碟搬移檔案");
        break;
    case ENAMETOOLONG:
        meaning = QStringLiteral("檔案名稱過長");
        break;
    case EIO:
        meaning = QStringLiteral("讀寫裝置時發生錯誤");
        break;
    case EMFILE:
    case ENFILE:
        meaning = QStringLiteral("開啟的檔案過多");
        break;
    default:
        break;
    }
    // strerror returns text in the local 8-bit encoding, hence fromLocal8Bit. An errno with no
    // Chinese entry shows that wording alone.
    const QString system = QString::fromLocal8Bit(std::strerror(errnum));
    return meaning.isEmpty() ? system : meaning + QStringLiteral(" (") + system + QLatin1Char(')');
}

QString readOnlyMessage() {
    return QStringLiteral("資料庫唯讀, 不能儲存任何更改.");
}

QString exceptionText(const std::exception& error) {
    if (const auto* db = dynamic_cast<const dbException*>(&error)) {
        // A cursor misuse without a message: the record the action works on
        // is gone (removed meanwhile, or a damaged reference).
        if (db->getErrCode() == dbCursorMisuse && db->getMessage().isEmpty())
            return QStringLiteral("找不到資料記錄, 可能已被刪除.");
        // The exception's own message is preferred. what() is used only when the message is empty,
        // and it is read as UTF-8.
        const QString detail = db->getMessage().isEmpty() ? QString::fromUtf8(db->what()) : db->getMessage();
        const QString meaning = databaseFailureText(db->getErrCode());
        // With no known meaning, or a meaning identical to the detail, the box shows a single line
        // instead of the same sentence twice.
        if (meaning.isEmpty() || meaning == detail)
            return detail;
        return meaning + QLatin1Char('\n') + detail;
    }
    // A conversion error's message already holds both the Chinese sentence and the English detail,
    // so it is shown unchanged.
    if (const auto* number = dynamic_cast<const NumberConversionError*>(&error))
        return number->message();
    return QString::fromUtf8(error.what());
}
