#pragma once
// The input method's composition text, shown at a position until it is committed.

#include <QString>

#include <cstdint>
#include <vector>

class Editor;

class Preedit
{
public:
    explicit Preedit(Editor* editor) : m_editor(editor) {}

    struct Segment
    {
        int32_t start = 0;
        int32_t length = 0;
        int32_t format = 0;
    };

    QString text;
    int64_t position = 0;
    double x = -1.0;
    std::vector<Segment> segments;

    bool isActive() const { return !text.isEmpty(); }
    void setXOrigin(double origin) { m_xOrigin = origin; }
    // -1: no wrapping.
    void setWrapWidth(double width) { m_wrapWidth = width; }
    void clear()
    {
        text.clear();
        segments.clear();
        x = -1.0;
    }

private:
    Editor* m_editor;
    double m_xOrigin = 0;
    double m_wrapWidth = -1;
};
