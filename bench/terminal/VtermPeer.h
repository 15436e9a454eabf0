#pragma once
// libvterm's screen as the terminal benchmarks' peer: UTF-8, with a scrollback callback that
// keeps each pushed row, as a viewer would, and a read of every cell, as a viewer drawing a
// frame would.

#include <vterm.h>

#include <cstdint>
#include <vector>

namespace {

struct VtermPeer
{
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::vector<VTermScreenCell> lastPushed;
    std::vector<VTermScreenCell> frame;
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

    explicit VtermPeer(int rows = 24, int columns = 80) : vt(vterm_new(rows, columns)), rows(rows), columns(columns)
    {
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.sb_pushline = &VtermPeer::pushLine;
            return c;
        }();
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_reset(screen, 1);
        frame.resize(size_t(rows * columns));
    }
    ~VtermPeer() { vterm_free(vt); }
    VtermPeer(const VtermPeer&) = delete;
    VtermPeer& operator=(const VtermPeer&) = delete;

    void write(const char* bytes, size_t n) { vterm_input_write(vt, bytes, n); }

    // Every cell of the screen, read as a view would to draw it.
    void readFrame()
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                vterm_screen_get_cell(screen, VTermPos{r, c}, &frame[size_t(r * columns + c)]);
    }
};

} // namespace
