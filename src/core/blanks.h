// Blanks in typed text: what searches, name checks and addresses ignore
// around a text.
#pragma once

#include <QChar>
#include <QString>

// Blanks and control characters up to the space, and every Unicode blank
// (the full-width U+3000 a Chinese input method types, no-break spaces).
bool isBlank(QChar c);

// The text without the blanks around it, as searches and name checks see it.
QString trimmedOfBlanks(const QString& text);
