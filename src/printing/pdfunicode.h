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

// Qt names each embedded font subset with a tag ("QNAAAA+UMingTW") in its
// descriptor but not in the font's base name, so readers do not see that the
// font is a subset. This puts the tag before the base names as well and
// moves the cross-reference offsets to match. Returns how many names it tagged.
int tagFontSubsetNames(QByteArray& pdf);
