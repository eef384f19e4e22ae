#include "gui/appstyle.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

void installChineseFonts() {
    // AR PL UMing is the Ming face closest to the Windows font; Noto Serif
    // CJK TC takes over where it is not installed.
    QFont::insertSubstitutions(chineseFontFamily,
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Serif CJK TC")});
}

QFont chineseFont(int pointSize) {
    return QFont(chineseFontFamily, pointSize);
}

bool installChineseTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList names;
    if (QLocale::system().territory() == QLocale::HongKong)
        names << QStringLiteral("qt_zh_HK");
    names << QStringLiteral("qt_zh_TW");
    for (const QString& name : names) {
        // Owned by the application: it lives as long as the texts it gives.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}
