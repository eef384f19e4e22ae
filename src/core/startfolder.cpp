/*
 * Parses the command line into a StartCommand and turns it, together with the current, home and
 * kept folders, into the start folder. The folder is then made if missing and, when the choice
 * says remember, stored in the user's settings so that keptStartFolder reads it back at the next
 * start from the menu. The folder held by setStartFolder also names the main window and is the
 * first place help pages are looked for.
 */
#include "core/startfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
// Empty until setStartFolder is first called; a function-local static, so it exists whenever it is
// first used.
QString& folderSlot() {
    static QString folder;
    return folder;
}
} // namespace

const QString& startFolder() {
    return folderSlot();
}
void setStartFolder(const QString& folder) {
    folderSlot() = folder;
}

StartCommand parseStartCommand(const QStringList& arguments) {
    StartCommand command;
    bool help = false;
    bool version = false;
    // Keeps only the first mistake, so the message names the earliest wrong argument.
    const auto wrong = [&command](const QString& what) {
        if (command.error.isEmpty())
            command.error = what;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--version")) {
            version = true;
        } else if (arg == QLatin1String("--menu")) {
            command.fromMenu = true;
        } else if (arg == QLatin1String("--folder") || arg.startsWith(QLatin1String("--folder="))) {
            // joined means the --folder=DIR form; otherwise the folder is the next argument
            // whatever it looks like, so --folder --menu uses --menu as the folder.
            const bool joined = arg != QLatin1String("--folder");
            if (!joined && i + 1 == arguments.size()) {
                wrong(QStringLiteral("--folder needs a folder"));
                continue;
            }
            // mid(9) skips the nine characters of --folder=, so --folder=/srv/q gives /srv/q.
            const QString folder = joined ? arg.mid(9) : arguments[++i];
            if (folder.isEmpty())
                wrong(QStringLiteral("--folder needs a folder"));
            else if (!command.folder.isEmpty() && command.folder != folder)
                wrong(QStringLiteral("--folder is given twice"));
            // Assigned even after an error: the same folder given twice is accepted, and of two
            // different ones the last is kept.
            command.folder = folder;
        } else {
            wrong(QStringLiteral("unknown argument: ") + arg);
        }
    }
    // Asking for help or the version is answered even after a mistake.
    if (help)
        command.kind = StartCommand::Help;
    else if (version)
        command.kind = StartCommand::Version;
    else if (!command.error.isEmpty())
        command.kind = StartCommand::Invalid;
    return command;
}

QString startUsage() {
    return QStringLiteral("usage: zelquotation [--menu | --folder DIR]\n"
                          "       zelquotation --import OLD.zel NEW.zel\n"
                          "       zelquotation --import-catalogue FILE [--sheet N] [--duplicates skip|update|add]\n"
                          "       zelquotation --help | --version\n"
                          "\n"
                          "Without options the data file is in the current folder.\n"
                          "  --menu        use the folder used last from the menu or with --folder\n"
                          "                (~/ZelQuotation the first time)\n"
                          "  --folder DIR  use DIR, and use it from the menu from now on\n"
                          "  --import      convert an old program's data file without a window\n"
                          "  --import-catalogue\n"
                          "                add the products of a price list (.xlsx or .csv) to the\n"
                          "                catalogue of the current folder's data file; its heading\n"
                          "                row names the columns 描述, 類別, 單位, 價格 (or description,\n"
                          "                category, unit, price); --sheet N reads the workbook's\n"
                          "                N-th sheet; a product already there is skipped (default),\n"
                          "                updated (price and unit) or added anyway\n");
}

QString defaultStartFolder(const QString& homeFolder) {
    return QDir::cleanPath(homeFolder + QStringLiteral("/ZelQuotation"));
}

StartFolderChoice chooseStartFolder(const StartCommand& command, const QString& currentFolder,
                                    const QString& homeFolder, const QString& keptFolder) {
    StartFolderChoice choice;
    if (!command.folder.isEmpty()) {
        // A relative folder is resolved against the current folder, e.g. ../b from /home/a becomes
        // /home/b.
        choice.folder = QDir::cleanPath(QDir(currentFolder).absoluteFilePath(command.folder));
        choice.remember = true;
    } else if (command.fromMenu) {
        // Set before the branches so that both a kept folder and a first-time default are stored;
        // only the missing-folder case turns it off.
        choice.remember = true;
        if (keptFolder.isEmpty()) {
            choice.folder = defaultStartFolder(homeFolder);
        } else if (QFileInfo(keptFolder).isDir()) {
            choice.folder = QDir::cleanPath(keptFolder);
        } else {
            // A folder on a drive that is not plugged in, or one removed:
            // the user is told, and the kept folder is replaced only by a
            // later --folder, not by this start.
            choice.folder = defaultStartFolder(homeFolder);
            choice.missingFolder = keptFolder;
            choice.remember = false;
        }
    } else {
        // From a terminal nothing is remembered, so the kept menu folder stays untouched.
        choice.folder = QDir::cleanPath(currentFolder);
    }
    return choice;
}

bool makeStartFolder(const QString& folder, QString& error) {
    const QFileInfo info(folder);
    // A file under that name is refused; error gets not a folder here or cannot be made below.
    if (info.exists() && !info.isDir()) {
        error = QStringLiteral("not a folder");
        return false;
    }
    // mkpath also makes missing parents; an existing folder is accepted as it is.
    if (!info.exists() && !QDir().mkpath(folder)) {
        error = QStringLiteral("cannot be made");
        return false;
    }
    return true;
}

namespace {
const QString startFolderKey = QStringLiteral("startFolder");

// The organisation and application names together place and name the settings file in the user's
// scope.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZelQuotation"),
                     QStringLiteral("ZelQuotation"));
}
} // namespace

QString keptStartFolder() {
    return userSettings().value(startFolderKey).toString();
}

void keepStartFolder(const QString& folder) {
    QSettings settings = userSettings();
    settings.setValue(startFolderKey, folder);
    // sync writes the change out at once instead of waiting for the object to be destroyed.
    settings.sync();
}

QString mainWindowTitle(const QString& folder, const QString& homeFolder) {
    const QString title = QStringLiteral("報價系統");
    // Compared as the file system sees them: a home reached through a
    // symbolic link is still the default folder.
    const auto resolved = [](const QString& path) {
        // canonicalFilePath is empty for a path that does not exist, so such a path is compared
        // cleaned instead.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    };
    if (resolved(folder) == resolved(defaultStartFolder(homeFolder)))
        return title;
    return title + QStringLiteral(" - ") + QDir::toNativeSeparators(folder);
}

QString helpPagePath(const QString& folder, const QString& installedFolder, const QString& page) {
    // The start folder's pages sit in its help subfolder; the installed folder is already a help
    // folder, so the page is joined to it directly.
    const QString own = QDir(folder).filePath(QStringLiteral("help/") + page);
    if (QFileInfo::exists(own))
        return own;
    // With an empty installedFolder, only the start folder's copy counts.
    if (installedFolder.isEmpty())
        return QString();
    const QString installed = QDir(installedFolder).filePath(page);
    return QFileInfo::exists(installed) ? installed : QString();
}

QString installedHelpFolder() {
    // With the program in /opt/zq/bin this gives /opt/zq/share/zelquotation/help.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zelquotation/help"));
}
