#pragma once
// Paints an editor's lines and margins. Painting is not done yet: every operation draws nothing.

#include <QRectF>

#include <cstdint>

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

    void paintMargins(Surface&, const QRectF&) {}
    void paintLine(Surface&, int64_t, const QRectF&) {}
    void paintAfterLastLine(Surface&, const QRectF&) {}
    void paintPreviewLine(Surface&, int64_t, const QRectF&) {}
    // Forgets the caret line drawn last, so that the next paint draws it again.
    void dropCaretLineCache() {}

private:
    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_lines;
    double m_scale;
};
