#pragma once
// Emoji sequences shown as the one picture they name. The platform's text layout picks a font
// for each code point by coverage, so a sequence whose first code point also has a text glyph in
// the view's font (a heart, a white flag, the digit of a keycap) comes out as a text glyph beside
// a picture, or as text alone. A cluster that asks for emoji presentation is measured and drawn
// wholly in the colour emoji font instead, which shapes the sequence into its one picture.
//
// GUI thread only.

#include <QFont>

class QChar;

namespace EmojiPresentation {

// Whether a grapheme cluster asks for emoji presentation: it holds the emoji variation selector,
// a keycap mark, a skin-tone modifier, a tag sequence or a joiner beside a pictograph, or is a
// pair of regional indicators (a flag). A letter that a joiner shapes (Arabic, Indic) does not.
bool wanted(const QChar* text, int size);

// The colour emoji font at the size of font; null when no font of emoji pictures is installed.
const QFont* fontFor(const QFont& font);

} // namespace EmojiPresentation
