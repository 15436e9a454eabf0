#pragma once
// Named highlight layers of a document: run containers of 32-bit values laid over the text, which
// the editor and scripts fill with ranges (bracket pairs, the search hit under the caret, hot
// spots, synchronised edits, styled text) and which the line painter draws in the order kept here.
//
// A layer value holds, from bit 0 up: the caller's six bits (0..5), a tag id (6..15), a theme
// style-name id (16..25) and a 2-bit generation (26..27) that makes a range differ from an
// adjacent range filled with the same value; bits 28..31 are 0. 0 means no highlight.
//
// Ids are handed out in the order names are first seen. Once 1,024 names of one kind exist, a new
// name takes an id that no run of any layer uses any more, or id 0 when every id is in use, so an
// id never spills into a neighbouring field.
//
// GUI thread only.

#include "document/SkipRunStyles.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class Document;

class HighlightLayers
{
public:
    using Layer = Uint32SkipRunStyles;

    static constexpr uint32_t CallerMask = 0x3f;
    static constexpr int TagShift = 6;
    static constexpr int StyleShift = 16;
    static constexpr int GenerationShift = 26;
    static constexpr uint32_t IdMask = 0x3ff;
    static constexpr int IdCount = 1024;

    // New layers take the document's length at the moment they are made.
    explicit HighlightLayers(const Document& document);
    ~HighlightLayers();
    HighlightLayers(const HighlightLayers&) = delete;
    HighlightLayers& operator=(const HighlightLayers&) = delete;

    // The layer of that name; a new one (one run of 0 over the text) goes to the back of the
    // painting order when append is set, to the front otherwise. An existing layer keeps its place.
    Layer* EnsureLayer(bool append, const QByteArray& name);
    // Null when there is no such layer.
    Layer* FindLayer(const QByteArray& name) const;
    void RemoveLayer(const QByteArray& name);
    // Fills [start, start + length) of layer. A value whose low byte is 0 clears the range and
    // enters no names; otherwise the stored value carries the names' ids and a generation chosen so
    // that the range stays a run of its own beside an equal neighbour.
    void Fill(Layer* layer, int64_t start, int64_t length, uint32_t value, const QByteArray& styleName,
              const QByteArray& tag);
    // The names whose ids the value carries; empty for 0 or an id that names nothing.
    QByteArray TagOf(uint32_t value) const;
    QByteArray StyleNameOf(uint32_t value) const;

    // Follows a text change: delta > 0 inserts delta positions of value 0 at position, delta < 0
    // removes -delta positions.
    void Shift(int64_t position, int64_t delta);

    // The layers front to back, as the painter visits them.
    const std::deque<Layer*>& Order() const { return m_order; }
    int LayerCount() const { return int(m_order.size()); }

private:
    // Names of one kind and their 10-bit ids.
    struct NameIds
    {
        std::map<QByteArray, int> ids;
        std::vector<QByteArray> names; // by id; empty where an id names nothing now
        std::vector<int> free;         // ids no run used at the last look, names dropped
        // A look visits every run of every layer: the next one waits until the layers have
        // changed often enough to pay for it, so a stream of new names cannot make filling
        // quadratic.
        int64_t changesSinceLook = 0;
        int64_t runsAtLastLook = 0;
    };

    int idOf(NameIds& names, int shift, const QByteArray& name);
    void collectFreeIds(NameIds& names, int shift);
    void noteChanges(int64_t count);
    static QByteArray nameOf(const NameIds& names, uint32_t value, int shift);

    const Document& m_document;
    uint32_t m_generation = 0;
    std::map<QByteArray, std::unique_ptr<Layer>> m_layers;
    std::deque<Layer*> m_order;
    NameIds m_styleNames;
    NameIds m_tags;
};
