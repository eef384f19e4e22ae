// The text a PDF viewer copies and searches comes from each font's
// ToUnicode map. Qt's PDF writer maps a glyph that several code points share
// to the lowest of them: in the Chinese fonts a Kangxi radical shares its
// glyph with the ideograph (⼯ and 工, ⽔ and 水), so "水電工程" would be
// found only as "⽔電⼯程". This puts the ideographs back.
#pragma once

#include <QByteArray>

// Rewrites, in place and at the same length, every radical in the PDF's
// ToUnicode maps (bfchar destinations and bfrange arrays) that stands for a
// single ideograph. Returns how many were rewritten.
int unifyRadicalsInToUnicodeMaps(QByteArray& pdf);
