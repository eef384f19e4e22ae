#include "app/mainform.h"

#include "core/appstyle.h"
#include "core/errorreport.h"

int main(int argc, char* argv[]) {
    ZelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelQuotation"));
    installChineseFonts();
    QApplication::setFont(chineseFont(11));
    TMainForm form;
    form.show();
    const int rc = app.exec();
    return form.exitCode() != 0 ? form.exitCode() : rc;
}
