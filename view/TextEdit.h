#pragma once
// The text widget with editing commands for scripts, actions and keymaps. Each command packs
// its arguments into one editor message; the engine edits inside a named undo group, which the
// undo and redo history lists show.

#include "view/TextView.h"

class QAction;

class TextEdit : public TextView
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);

    Q_INVOKABLE void cancelSnippet();
    Q_INVOKABLE bool canExpandSnippet();
    Q_INVOKABLE bool canSelectSnippetStop(bool forward);
    Q_INVOKABLE void comment();
    Q_INVOKABLE void convertSpaceToTab();
    Q_INVOKABLE void convertTabToSpace();
    Q_INVOKABLE void cut();
    // line -1: every line the selections touch.
    Q_INVOKABLE void decreaseLineIndent(int line);
    Q_INVOKABLE void decreaseLineIndent();
    Q_INVOKABLE void deleteBack();
    Q_INVOKABLE void deleteChar();
    Q_INVOKABLE void deleteLine();
    Q_INVOKABLE void deleteLineToEnd();
    Q_INVOKABLE void deleteLineToStart();
    Q_INVOKABLE void deleteWord();
    Q_INVOKABLE void deleteWordToEnd();
    Q_INVOKABLE void deleteWordToStart();
    Q_INVOKABLE void duplicate();
    // An empty pattern expands the snippet the engine picks at the caret.
    Q_INVOKABLE bool expandSnippet(const QByteArray& pattern);
    Q_INVOKABLE bool expandSnippet();
    Q_INVOKABLE void formatSelection() override;
    Q_INVOKABLE void increaseLineIndent(int line);
    Q_INVOKABLE void increaseLineIndent();
    // The text in the document's encoding.
    Q_INVOKABLE void insert(qlonglong position, const QString& text);
    Q_INVOKABLE void insertData(qlonglong position, const QByteArray& bytes);
    Q_INVOKABLE bool isSnippetMode();
    Q_INVOKABLE bool isTextMultiChangeEventEnabled();
    Q_INVOKABLE void makeInverseCase();
    Q_INVOKABLE void makeLowerCase();
    Q_INVOKABLE void makeTitleCase();
    Q_INVOKABLE void makeUpperCase();
    Q_INVOKABLE void newLine();
    // Replays up to steps groups (none for steps below 1), then unfolds the main caret.
    Q_INVOKABLE void redo(int steps);
    Q_INVOKABLE void redo();
    // A new drop-down of the redo history, owned by this widget.
    Q_INVOKABLE QAction* redoList();
    // caseSensitivity: Orsk::CaseSensitivity.
    Q_INVOKABLE void removeDuplicateLines(int caseSensitivity);
    Q_INVOKABLE void replace(qlonglong start, qlonglong end, const QString& text);
    Q_INVOKABLE void replaceData(qlonglong start, qlonglong end, const QByteArray& bytes);
    Q_INVOKABLE void reverseLines();
    Q_INVOKABLE void selectSnippetStop(bool forward);
    Q_INVOKABLE void selectSnippetStop();
    Q_INVOKABLE void setTextMultiChangeEventEnabled(bool enabled);
    Q_INVOKABLE void setUndoEnabled(bool enabled);
    Q_INVOKABLE void shuffleLines();
    Q_INVOKABLE void sortLines(int caseSensitivity);
    Q_INVOKABLE void tabify();
    Q_INVOKABLE void transposeChar(int spans);
    Q_INVOKABLE void transposeChar();
    Q_INVOKABLE void transposeWord(int spans);
    Q_INVOKABLE void transposeWord();
    Q_INVOKABLE void transposeLine(int spans);
    Q_INVOKABLE void transposeLine();
    // Leading then trailing blanks, two undo groups. Lines -1, -1: the selected lines; an end
    // of -1: to the last line.
    Q_INVOKABLE void trim(qlonglong startLine, qlonglong endLine);
    Q_INVOKABLE void trim(qlonglong startLine);
    Q_INVOKABLE void trim();
    Q_INVOKABLE void trimLeading(qlonglong startLine, qlonglong endLine);
    Q_INVOKABLE void trimLeading(qlonglong startLine);
    Q_INVOKABLE void trimLeading();
    Q_INVOKABLE void trimTrailing(qlonglong startLine, qlonglong endLine);
    Q_INVOKABLE void trimTrailing(qlonglong startLine);
    Q_INVOKABLE void trimTrailing();
    Q_INVOKABLE void uncomment();
    // Uncomments the selection's lines when they all carry their language's comment markers,
    // else comments them; false (nothing changed) where the language has no markers.
    Q_INVOKABLE bool toggleComment();
    // Undoes up to steps groups (none for steps below 1), then unfolds the main caret.
    Q_INVOKABLE void undo(int steps);
    Q_INVOKABLE void undo();
    // A new drop-down of the undo history, owned by this widget.
    Q_INVOKABLE QAction* undoList();
    Q_INVOKABLE void untabify();

    // ---- For views (not for scripts) ----
    // Opens a named undo group around several edits; the name may be empty.
    void beginUndoAction(const QByteArray& name);
    void endUndoAction();
    // Clears text and undo history before a file is loaded.
    void resetDocument();

private:
    QByteArray encoded(const QString& text);
    void lineOperation(const char* type, int caseSensitivity = -1);
};
