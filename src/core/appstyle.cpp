#include "core/appstyle.h"

#include <QStringList>

void installChineseFonts() {
    // AR PL UMing is the Ming face closest to the Windows font; Noto Serif
    // CJK TC takes over where it is not installed.
    QFont::insertSubstitutions(chineseFontFamily,
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Serif CJK TC")});
}

QFont chineseFont(int pointSize) {
    return QFont(chineseFontFamily, pointSize);
}
