#pragma once
// The display lines of an editor: how the document's text is cut into the lines the view shows.
// In document mode each document line is one display line; in fixed-length mode (the hex view)
// each display line holds a fixed number of bytes. Wrapping and folding are not applied yet:
// their queries answer "none".

#include "editor/Selection.h"

#include <cstdint>

class Document;
struct ModificationRecord;

class DisplayLines
{
public:
    explicit DisplayLines(Document* document);

    // 0: document mode; otherwise bytes per display line.
    void setFixedLength(int32_t bytesPerLine);
    int32_t fixedLength() const { return m_fixedLength; }

    int64_t lineCount() const;
    int64_t lineStart(int64_t line) const;
    int64_t lineEnd(int64_t line) const;
    int64_t measuredLineEnd(int64_t line) const { return lineEnd(line); }
    int64_t lineFromPosition(const SelectionPosition& position) const;
    int64_t lineFromPosition(int64_t position) const;
    int64_t docLineFromDisplay(int64_t line) const;
    int64_t displayFromDocLine(int64_t documentLine) const;
    bool lineHasBreak(int64_t line) const;
    bool lineHasFoldedText(int64_t) const { return false; }

    // Folding: no text is hidden, so nothing moves and nothing opens.
    int32_t foldedRangeAt(int64_t& position, int direction, int flag) const;
    void expandFoldAt(int64_t) {}
    void expandFolds(int64_t, int64_t, int32_t) {}

    // Wrap settings: mode 0 is off; column 0 wraps at the window width, else at that many
    // columns (at most 10000). Lines are not cut yet: every display line is one document line.
    static constexpr int32_t MaxWrapColumn = 10000;
    int32_t wrapMode() const { return m_wrapMode; }
    int32_t wrapColumn() const { return m_wrapColumn; }
    double wrapWidth() const { return m_wrapWidth; }
    bool wrapChanged() const { return m_wrapChanged; }
    // Each setter flags the settings as changed when the value differs.
    void setWrapMode(int32_t mode);
    void setWrapColumn(int32_t column);
    void setWrapWidth(double width);
    void clearWrapChanged() { m_wrapChanged = false; }
    bool rewrapLines(int64_t, int64_t) { return false; }
    void invalidateWrap(int64_t, int64_t) {}

    // The document changed; nothing is cached per line yet.
    void applyChange(const ModificationRecord&) {}

private:
    Document* m_document;
    int32_t m_fixedLength = 0;
    int32_t m_wrapMode = 0;
    int32_t m_wrapColumn = 0;
    double m_wrapWidth = 0;
    bool m_wrapChanged = false;
};
