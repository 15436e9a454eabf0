#pragma once
// libvterm's screen as the terminal benchmarks' peer: UTF-8, with a scrollback callback that
// keeps each pushed row, as a viewer would, and a frame read that flushes the damage and reads
// back every damaged cell, as a viewer repainting what changed would.

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct VtermPeer
{
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::vector<VTermScreenCell> lastPushed;
    std::vector<VTermScreenCell> frame;
    // Per row, the damaged columns [first, second) since the last frame; empty when first >= second.
    std::vector<std::pair<int, int>> damaged;
    int64_t pushed = 0;
    int rows;
    int columns;

    static int pushLine(int cols, const VTermScreenCell* cells, void* user)
    {
        auto* self = static_cast<VtermPeer*>(user);
        self->lastPushed.assign(cells, cells + cols);
        ++self->pushed;
        return 1;
    }

    // Without a move callback a scroll damages the rows it moved, which a viewer repaints.
    static int damage(VTermRect rect, void* user)
    {
        auto* self = static_cast<VtermPeer*>(user);
        for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, self->rows); ++r) {
            std::pair<int, int>& span = self->damaged[size_t(r)];
            span.first = std::min(span.first, std::max(rect.start_col, 0));
            span.second = std::max(span.second, std::min(rect.end_col, self->columns));
        }
        return 1;
    }

    explicit VtermPeer(int rows = 24, int columns = 80) : vt(vterm_new(rows, columns)), rows(rows), columns(columns)
    {
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.damage = &VtermPeer::damage;
            c.sb_pushline = &VtermPeer::pushLine;
            return c;
        }();
        // Before the callbacks: the reset below reports damage already.
        damaged.assign(size_t(rows), {columns, 0});
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_reset(screen, 1);
        frame.resize(size_t(rows * columns));
    }
    ~VtermPeer() { vterm_free(vt); }
    VtermPeer(const VtermPeer&) = delete;
    VtermPeer& operator=(const VtermPeer&) = delete;

    void write(const char* bytes, size_t n) { vterm_input_write(vt, bytes, n); }

    // Every cell damaged since the last frame, read as a view would to repaint it.
    void readFrame()
    {
        vterm_screen_flush_damage(screen);
        for (int r = 0; r < rows; ++r) {
            std::pair<int, int>& span = damaged[size_t(r)];
            for (int c = span.first; c < span.second; ++c)
                vterm_screen_get_cell(screen, VTermPos{r, c}, &frame[size_t(r * columns + c)]);
            span = {columns, 0};
        }
    }
};

} // namespace
