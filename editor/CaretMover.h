#pragma once
// Moves the carets of every active range by a named unit (characters, words, lines, pages,
// paragraphs, folds, pairs, scopes, the document's ends) and widens ranges to selection units
// (word, line, pair, fold, scope, indentation, paragraph, document). Keyboard commands and the
// mouse's click counting both go through it.

#include "editor/Selection.h"

#include <cstdint>
#include <memory>
#include <vector>

class DisplayLines;
class Document;
class Editor;

class CaretMover
{
public:
    enum Unit : int {
        None = 0, Char, WordStart, WordEnd, WordPart, Line, LineHome, LineStart, LineEnd, Page,
        StutteredPage, Paragraph, ParagraphColumn, Fold, Indentation, Pair, PairStart, PairEnd, Scope,
        DocumentStart, DocumentEnd, UnitCount
    };
    enum SelectUnitCode : int {
        SelectCaret = 1, SelectWord, SelectDocumentLine, SelectDisplayLine, SelectPair, SelectFold,
        SelectScope, SelectIndentation, SelectParagraph, SelectDocument
    };

    CaretMover(Editor* editor, Document* document, DisplayLines* lines, Selection* selection);
    void reset(Document* document, DisplayLines* lines, Selection* selection);

    // The unit code of a name, compared after lowering its letters; 0 for unknown names.
    static int UnitCodeForName(const QByteArray& name);

    // Moves every active caret; selections collapse. Nothing for unit 0 or count 0.
    void Move(int unit, int32_t count);
    // Moves every active caret and keeps its anchor; the ranges take the given type.
    void Extend(uint32_t type, int unit, int32_t count);
    // Widens every active range to the selection unit; whether any range changed.
    bool SelectUnit(int unit);
    // The unit step repeated count times (its sign the direction).
    SelectionPosition StepUnit(SelectionPosition position, int unit, int32_t count, bool allowVirtual);
    SelectionRange RangeForUnit(int unit, const SelectionRange& range);

private:
    SelectionPosition StepOnce(SelectionPosition p, int unit, int32_t n, bool allowVirtual);
    SelectionPosition CharStep(SelectionPosition p, int direction, bool allowVirtual) const;
    SelectionPosition LineStep(SelectionPosition p, int64_t lines, bool allowVirtual) const;
    SelectionPosition ParagraphColumnStep(SelectionPosition p, int direction, bool allowVirtual) const;
    SelectionPosition FoldStep(SelectionPosition p, int direction);
    SelectionPosition PairBoundaryStep(SelectionPosition p, bool forward) const;
    bool AllowedFor(const SelectionRange& range, bool rectangular) const;
    bool RectangleBlocked(const SelectionRange& range, int direction) const;
    int64_t LinesPerPage() const;
    int64_t WordRangeStart(int64_t s) const;
    int64_t WordRangeEnd(int64_t e) const;
    int64_t IndentOf(int64_t line) const;

    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_lines;
    Selection* m_selection;
    // Built on the first fold step of a command and dropped when it ends.
    std::shared_ptr<std::vector<int64_t>> m_foldPoints;
};
