#pragma once
// Paints an editor's lines and margins. Painting is not done yet: every operation draws nothing
// and only records what it was asked to draw, so the paint step's bookkeeping can be checked.

#include <QRectF>

#include <cstdint>
#include <vector>

class DisplayLines;
class Document;
class Editor;
class Surface;

class LinePainter
{
public:
    LinePainter(Editor* editor, Document* document, DisplayLines* lines, double scale = 1.0)
        : m_editor(editor), m_document(document), m_lines(lines), m_scale(scale)
    {
    }

    void paintMargins(Surface&, const QRectF&) { ++marginPaints; }
    void paintLine(Surface&, int64_t line, const QRectF&) { linesPainted.push_back(line); }
    void paintAfterLastLine(Surface&, const QRectF&) { ++afterLastLinePaints; }
    void paintPreviewLine(Surface&, int64_t, const QRectF&) {}
    // Forgets the caret line drawn last, so that the next paint draws it again.
    void dropCaretLineCache() {}

    // What was asked for since the record was last cleared.
    std::vector<int64_t> linesPainted;
    int marginPaints = 0;
    int afterLastLinePaints = 0;

private:
    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_lines;
    double m_scale;
};
