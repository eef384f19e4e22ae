// Lengths of texts as the Big5 code page counts them: the program keeps all
// text in Unicode, but cuts display texts and lays out dialogs by Big5 bytes
// (a Chinese character counts two).
#pragma once

#include <QString>

// Bytes the text takes in Big5. A character Big5 cannot encode counts 2, as a
// Chinese character does; a surrogate pair is one character.
int big5Length(const QString& text);
// The longest start of the text that takes at most maxBytes Big5 bytes,
// never splitting a character.
QString big5Left(const QString& text, int maxBytes);
