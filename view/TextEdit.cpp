/*
 * Turns editing commands from scripts and actions into messages for the engine; no text or setting
 * is kept here. Text goes through encoded() and then, as bytes, through insertData or replaceData,
 * while sorting, reversing, shuffling and removing duplicates share lineOperation. Overloads with
 * fewer arguments fill in -1 for lines, 1 for counts, true for a direction or an empty snippet
 * pattern, and call the full form. A few commands do more once the engine has replied: undo and
 * redo unfold the caret, tabify and untabify announce the new indentation.
 */
#include "view/TextEdit.h"

#include "editor/CommentToggle.h"
#include "editor/EngineMessages.h"
#include "view/UndoList.h"

#include <QTextCodec>

TextEdit::TextEdit(QWidget* parent) : TextView(parent)
{
    setObjectName(QStringLiteral("TextEdit"));
}

QByteArray TextEdit::encoded(const QString& text)
{
    // Without a codec the text goes out as UTF-8. The same string can differ in length by codec:
    // "é" is the two bytes C3 A9 in UTF-8 but the single byte E9 in Latin-1.
    QTextCodec* codec = textCodec();
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

// All the whole-line commands travel as one sortLines message, told apart by the "type" entry.
void TextEdit::lineOperation(const char* type, int caseSensitivity)
{
    QVariantMap operation{{QStringLiteral("type"), QByteArray(type)}};
    // A negative value, the default that reverse and shuffle rely on, leaves the comparison
    // settings out. sortLines(0) sends type "sort", case 0, numeric false and punctuation true.
    if (caseSensitivity >= 0) {
        operation.insert(QStringLiteral("case"), caseSensitivity);
        operation.insert(QStringLiteral("numeric"), false);
        operation.insert(QStringLiteral("punctuation"), true);
    }
    send(Message::sortLines, operation);
}

void TextEdit::cancelSnippet() { send(Message::cancelSnippet); }
bool TextEdit::canExpandSnippet() { return send(Message::canExpandSnippet).toBool(); }
bool TextEdit::canSelectSnippetStop(bool forward) { return send(Message::canSelectSnippetStop, forward).toBool(); }
void TextEdit::comment() { send(Message::comment); }
void TextEdit::convertSpaceToTab() { send(Message::convertSpaceToTab); }
void TextEdit::convertTabToSpace() { send(Message::convertTabToSpace); }
void TextEdit::cut() { send(Message::cut); }
void TextEdit::decreaseLineIndent(int line) { send(Message::decreaseLineIndent, line); }
void TextEdit::decreaseLineIndent() { decreaseLineIndent(-1); }
void TextEdit::deleteBack() { send(Message::deleteBack); }
void TextEdit::deleteChar() { send(Message::deleteChar); }
void TextEdit::deleteLine() { send(Message::deleteLine); }
void TextEdit::deleteLineToEnd() { send(Message::deleteLineToEnd); }
void TextEdit::deleteLineToStart() { send(Message::deleteLineToStart); }
void TextEdit::deleteWord() { send(Message::deleteWord); }
void TextEdit::deleteWordToEnd() { send(Message::deleteWordToEnd); }
void TextEdit::deleteWordToStart() { send(Message::deleteWordToStart); }
void TextEdit::duplicate() { send(Message::duplicate); }
bool TextEdit::expandSnippet(const QByteArray& pattern) { return send(Message::expandSnippet, pattern).toBool(); }
bool TextEdit::expandSnippet() { return expandSnippet(QByteArray()); }
void TextEdit::formatSelection() { send(Message::formatSelection); }
void TextEdit::increaseLineIndent(int line) { send(Message::increaseLineIndent, line); }
void TextEdit::increaseLineIndent() { increaseLineIndent(-1); }
void TextEdit::insert(qlonglong position, const QString& text) { insertData(position, encoded(text)); }
// The bytes go out as they are, so the caller must have them in the document's encoding already.
// The message takes them first and the position second, the reverse of this method's order.
void TextEdit::insertData(qlonglong position, const QByteArray& bytes) { send(Message::insertData, bytes, position); }
bool TextEdit::isSnippetMode() { return send(Message::isSnippetMode).toBool(); }
bool TextEdit::isTextMultiChangeEventEnabled() { return send(Message::isTextMultiChangeEventEnabled).toBool(); }
void TextEdit::makeInverseCase() { send(Message::makeInverseCase); }
void TextEdit::makeLowerCase() { send(Message::makeLowerCase); }
void TextEdit::makeTitleCase() { send(Message::makeTitleCase); }
void TextEdit::makeUpperCase() { send(Message::makeUpperCase); }
void TextEdit::newLine() { send(Message::newLine); }

void TextEdit::redo(int steps)
{
    send(Message::redo, steps);
    // Read after the replay, because the replayed edits can move the caret, possibly into folded
    // text.
    unfoldPosition(selectionCaretP(-1));
}

void TextEdit::redo() { redo(1); }
QAction* TextEdit::redoList() { return new UndoListAction(true, this); }
void TextEdit::removeDuplicateLines(int caseSensitivity) { lineOperation("unique", caseSensitivity); }
void TextEdit::replace(qlonglong start, qlonglong end, const QString& text) { replaceData(start, end, encoded(text)); }

void TextEdit::replaceData(qlonglong start, qlonglong end, const QByteArray& bytes)
{
    // The bytes fill the message's first argument, so both ends of the range share the second as a
    // list: start, then end.
    send(Message::replaceData, bytes, QVariantList{start, end});
}

void TextEdit::reverseLines() { lineOperation("reverse"); }
void TextEdit::selectSnippetStop(bool forward) { send(Message::selectSnippetStop, forward); }
void TextEdit::selectSnippetStop() { selectSnippetStop(true); }
void TextEdit::setTextMultiChangeEventEnabled(bool enabled) { send(Message::setTextMultiChangeEventEnabled, enabled); }
void TextEdit::setUndoEnabled(bool enabled) { send(Message::setUndoEnabled, enabled); }
void TextEdit::shuffleLines() { lineOperation("shuffle"); }
void TextEdit::sortLines(int caseSensitivity) { lineOperation("sort", caseSensitivity); }

void TextEdit::tabify()
{
    // The engine answers true when listeners need to hear of new indentation. The three values are
    // read after the message, so the signal carries the settings as they are now.
    if (send(Message::tabify).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextEdit::transposeChar(int spans) { send(Message::transposeChar, spans); }
void TextEdit::transposeChar() { transposeChar(1); }
void TextEdit::transposeWord(int spans) { send(Message::transposeWord, spans); }
void TextEdit::transposeWord() { transposeWord(1); }
void TextEdit::transposeLine(int spans) { send(Message::transposeLine, spans); }
void TextEdit::transposeLine() { transposeLine(1); }

void TextEdit::trim(qlonglong startLine, qlonglong endLine)
{
    // Two separate messages, so a single undo() afterwards takes back just the trailing pass.
    trimLeading(startLine, endLine);
    trimTrailing(startLine, endLine);
}

void TextEdit::trim(qlonglong startLine) { trim(startLine, -1); }
void TextEdit::trim() { trim(-1, -1); }
void TextEdit::trimLeading(qlonglong startLine, qlonglong endLine) { send(Message::trimLeading, startLine, endLine); }
void TextEdit::trimLeading(qlonglong startLine) { trimLeading(startLine, -1); }
void TextEdit::trimLeading() { trimLeading(-1, -1); }
void TextEdit::trimTrailing(qlonglong startLine, qlonglong endLine) { send(Message::trimTrailing, startLine, endLine); }
void TextEdit::trimTrailing(qlonglong startLine) { trimTrailing(startLine, -1); }
void TextEdit::trimTrailing() { trimTrailing(-1, -1); }
void TextEdit::uncomment() { send(Message::uncomment); }

bool TextEdit::toggleComment()
{
    // Commenting and uncommenting both count as success; only the NoMarkers reply gives false.
    return send(ToggleCommentMessage).toInt() != int(CommentToggle::NoMarkers);
}

void TextEdit::undo(int steps)
{
    send(Message::undo, steps);
    unfoldPosition(selectionCaretP(-1));
}

void TextEdit::undo() { undo(1); }
// The flag picks the history: false for undo, true for redo.
QAction* TextEdit::undoList() { return new UndoListAction(false, this); }

void TextEdit::untabify()
{
    if (send(Message::untabify).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

// Each call needs a matching endUndoAction, also on early returns: nothing in this class closes a
// group left open.
void TextEdit::beginUndoAction(const QByteArray& name) { send(Message::openUndoGroup, name); }
void TextEdit::endUndoAction() { send(Message::closeUndoGroup); }
void TextEdit::resetDocument() { send(Message::resetDocument); }
