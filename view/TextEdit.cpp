#include "view/TextEdit.h"

#include "view/UndoList.h"

#include <QTextCodec>

TextEdit::TextEdit(QWidget* parent) : TextView(parent)
{
    setObjectName(QStringLiteral("TextEdit"));
}

QByteArray TextEdit::encoded(const QString& text)
{
    QTextCodec* codec = textCodec();
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

void TextEdit::lineOperation(const char* type, int caseSensitivity)
{
    QVariantMap operation{{QStringLiteral("type"), QByteArray(type)}};
    if (caseSensitivity >= 0) {
        operation.insert(QStringLiteral("case"), caseSensitivity);
        operation.insert(QStringLiteral("numeric"), false);
        operation.insert(QStringLiteral("punctuation"), true);
    }
    send(30052, operation);
}

void TextEdit::cancelSnippet() { send(30088); }
bool TextEdit::canExpandSnippet() { return send(30089).toBool(); }
bool TextEdit::canSelectSnippetStop(bool forward) { return send(30090, forward).toBool(); }
void TextEdit::comment() { send(20043); }
void TextEdit::convertSpaceToTab() { send(20197); }
void TextEdit::convertTabToSpace() { send(20198); }
void TextEdit::cut() { send(2177); }
void TextEdit::decreaseLineIndent(int line) { send(20015, line); }
void TextEdit::decreaseLineIndent() { decreaseLineIndent(-1); }
void TextEdit::deleteBack() { send(2326); }
void TextEdit::deleteChar() { send(2180); }
void TextEdit::deleteLine() { send(20185); }
void TextEdit::deleteLineToEnd() { send(20187); }
void TextEdit::deleteLineToStart() { send(20186); }
void TextEdit::deleteWord() { send(20188); }
void TextEdit::deleteWordToEnd() { send(20190); }
void TextEdit::deleteWordToStart() { send(20189); }
void TextEdit::duplicate() { send(2469); }
bool TextEdit::expandSnippet(const QByteArray& pattern) { return send(30091, pattern).toBool(); }
bool TextEdit::expandSnippet() { return expandSnippet(QByteArray()); }
void TextEdit::formatSelection() { send(20006); }
void TextEdit::increaseLineIndent(int line) { send(20014, line); }
void TextEdit::increaseLineIndent() { increaseLineIndent(-1); }
void TextEdit::insert(qlonglong position, const QString& text) { insertData(position, encoded(text)); }
void TextEdit::insertData(qlonglong position, const QByteArray& bytes) { send(30021, bytes, position); }
bool TextEdit::isSnippetMode() { return send(30093).toBool(); }
bool TextEdit::isTextMultiChangeEventEnabled() { return send(30044).toBool(); }
void TextEdit::makeInverseCase() { send(20002); }
void TextEdit::makeLowerCase() { send(2340); }
void TextEdit::makeTitleCase() { send(20001); }
void TextEdit::makeUpperCase() { send(2341); }
void TextEdit::newLine() { send(2329); }

void TextEdit::redo(int steps)
{
    send(2011, steps);
    unfoldPosition(selectionCaretP(-1));
}

void TextEdit::redo() { redo(1); }
QAction* TextEdit::redoList() { return new UndoListAction(true, this); }
void TextEdit::removeDuplicateLines(int caseSensitivity) { lineOperation("unique", caseSensitivity); }
void TextEdit::replace(qlonglong start, qlonglong end, const QString& text) { replaceData(start, end, encoded(text)); }

void TextEdit::replaceData(qlonglong start, qlonglong end, const QByteArray& bytes)
{
    send(30023, bytes, QVariantList{start, end});
}

void TextEdit::reverseLines() { lineOperation("reverse"); }
void TextEdit::selectSnippetStop(bool forward) { send(30094, forward); }
void TextEdit::selectSnippetStop() { selectSnippetStop(true); }
void TextEdit::setTextMultiChangeEventEnabled(bool enabled) { send(30045, enabled); }
void TextEdit::setUndoEnabled(bool enabled) { send(2012, enabled); }
void TextEdit::shuffleLines() { lineOperation("shuffle"); }
void TextEdit::sortLines(int caseSensitivity) { lineOperation("sort", caseSensitivity); }

void TextEdit::tabify()
{
    if (send(20195).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextEdit::transposeChar(int spans) { send(20182, spans); }
void TextEdit::transposeChar() { transposeChar(1); }
void TextEdit::transposeWord(int spans) { send(20183, spans); }
void TextEdit::transposeWord() { transposeWord(1); }
void TextEdit::transposeLine(int spans) { send(20184, spans); }
void TextEdit::transposeLine() { transposeLine(1); }

void TextEdit::trim(qlonglong startLine, qlonglong endLine)
{
    trimLeading(startLine, endLine);
    trimTrailing(startLine, endLine);
}

void TextEdit::trim(qlonglong startLine) { trim(startLine, -1); }
void TextEdit::trim() { trim(-1, -1); }
void TextEdit::trimLeading(qlonglong startLine, qlonglong endLine) { send(20023, startLine, endLine); }
void TextEdit::trimLeading(qlonglong startLine) { trimLeading(startLine, -1); }
void TextEdit::trimLeading() { trimLeading(-1, -1); }
void TextEdit::trimTrailing(qlonglong startLine, qlonglong endLine) { send(20024, startLine, endLine); }
void TextEdit::trimTrailing(qlonglong startLine) { trimTrailing(startLine, -1); }
void TextEdit::trimTrailing() { trimTrailing(-1, -1); }
void TextEdit::uncomment() { send(20044); }

void TextEdit::undo(int steps)
{
    send(2176, steps);
    unfoldPosition(selectionCaretP(-1));
}

void TextEdit::undo() { undo(1); }
QAction* TextEdit::undoList() { return new UndoListAction(false, this); }

void TextEdit::untabify()
{
    if (send(20196).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextEdit::beginUndoAction(const QByteArray& name) { send(2078, name); }
void TextEdit::endUndoAction() { send(2079); }
void TextEdit::resetDocument() { send(30024); }
