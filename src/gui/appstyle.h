// The program's look: the Chinese screen font and the fonts of the shared
// dialogs.
#pragma once

#include <QFont>
#include <QString>

// The family every window asks for; it is substituted by installChineseFonts.
inline const QString chineseFontFamily = QStringLiteral("細明體");

// Maps "細明體" to the installed Traditional Chinese fonts. Called once by
// main() before the first window opens.
void installChineseFonts();

// Loads Qt's own Traditional Chinese texts (file, folder and print dialogs,
// file errors), whatever the system language: Hong Kong's where Qt has them
// and the system is set to Hong Kong, Taiwan's otherwise. Called once by
// main(); false when no translation was found.
bool installChineseTranslations();

// "細明體" at the given point size.
QFont chineseFont(int pointSize);
