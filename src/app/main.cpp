#include "app/importcommand.h"
#include "app/mainform.h"

#include "core/startfolder.h"
#include "gui/appstyle.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "keyring/keychainstore.h"
#include "legacy/legacyimport.h"

#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    // "--import OLD.zel NEW.zel" converts an old program's data file without a window.
    if (argc > 1 && std::strcmp(argv[1], "--import") == 0)
        return runLegacyImportCommand(argc, argv);
    // "--import-catalogue FILE" imports a price list into the catalogue without a window.
    if (argc > 1 && std::strcmp(argv[1], "--import-catalogue") == 0)
        return runCatalogueImportCommand(argc, argv);
    // Help and the version are answered without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const StartCommand early = parseStartCommand(arguments); early.kind == StartCommand::Help) {
        std::fputs(qPrintable(startUsage()), stdout);
        return 0;
    } else if (early.kind == StartCommand::Version) {
        std::puts("zelquotation " ZQ_VERSION);
        return 0;
    }

    ZelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelQuotation"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZQ_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ZQ_APP_ID)));
    // Qt has taken its own options (-platform and the like) out by now.
    const StartCommand command = parseStartCommand(QApplication::arguments().mid(1));
    if (command.kind == StartCommand::Invalid) {
        std::fprintf(stderr, "zelquotation: %s\n%s", qPrintable(command.error), qPrintable(startUsage()));
        return 2;
    }
    // Passwords go to the desktop's keyring, not into the data file.
    setPasswordStore(std::make_unique<KeychainStore>());
    installChineseFonts();
    installChineseTranslations();
    QApplication::setFont(chineseFont(11));

    // The start folder is made the current folder: every file the program
    // builds a path for lies in it.
    const StartFolderChoice choice = chooseStartFolder(command, QDir::currentPath(), QDir::homePath(),
                                                       command.fromMenu ? keptStartFolder() : QString());
    QString error;
    if (!makeStartFolder(choice.folder, error) || !QDir::setCurrent(choice.folder)) {
        std::fprintf(stderr, "zelquotation: %s: %s\n", qPrintable(choice.folder),
                     qPrintable(error.isEmpty() ? QStringLiteral("cannot be opened") : error));
        showInfo(QStringLiteral("無法使用資料夾 %1.").arg(QDir::toNativeSeparators(choice.folder)), nullptr);
        return 1;
    }
    if (choice.remember)
        keepStartFolder(choice.folder);
    if (!choice.missingFolder.isEmpty())
        showInfo(QStringLiteral("找不到上次使用的資料夾 %1, 改用 %2.")
                     .arg(QDir::toNativeSeparators(choice.missingFolder), QDir::toNativeSeparators(choice.folder)),
                 nullptr);

    TMainForm form;
    form.show();
    const int rc = app.exec();
    return form.exitCode() != 0 ? form.exitCode() : rc;
}
