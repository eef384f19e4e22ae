#include "app/mainform.h"

#include "gui/appstyle.h"
#include "gui/errorreport.h"
#include "legacy/legacyimport.h"

#include <cstring>

int main(int argc, char* argv[]) {
    // "--import OLD.zel NEW.zel" converts an old program's data file without a window.
    if (argc > 1 && std::strcmp(argv[1], "--import") == 0)
        return runLegacyImportCommand(argc, argv);
    ZelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelQuotation"));
    installChineseFonts();
    installChineseTranslations();
    QApplication::setFont(chineseFont(11));
    TMainForm form;
    form.show();
    const int rc = app.exec();
    return form.exitCode() != 0 ? form.exitCode() : rc;
}
