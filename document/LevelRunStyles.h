#pragma once
#include "document/WideningSkipRunStyles.h"

#include <cstdint>
#include <memory>
#include <vector>

// A stack of run layers over one covered length, one layer per nesting depth (index 0 =
// outermost). Fold levels and the display lines' hidden text keep their runs here. Value 0
// means "nothing at this depth"; a layer that has become a single run of 0 is removed, so
// the number of levels is always the greatest depth in use.
//
// Not locked: an owner shared between threads guards it with its own lock.
class LevelRunStyles
{
public:
    explicit LevelRunStyles(int64_t length = 0) : coveredLength(length) {}
    LevelRunStyles(const LevelRunStyles&) = delete;
    LevelRunStyles& operator=(const LevelRunStyles&) = delete;

    int levelCount() const { return int(layers.size()); }
    int64_t length() const { return coveredLength; }
    // The layer of one depth, null outside [0, levelCount).
    WideningSkipRunStyles* level(int level) const;
    // Appends an empty layer (one run of 0 over the covered length) of the given starting
    // width (8, 16 or 32 bits) and answers its depth. Fill it before the next removal of
    // empty levels, or it goes again.
    int appendLevel(int width = 8);

    // Value 0 over [position, position + length) of one layer, then empty levels go. A level
    // that does not exist changes nothing but the removal.
    void fillRange(int64_t position, int64_t length, int level);
    // Moves every layer with an edit: delta > 0 inserts space at position (joining the run
    // that holds it), delta < 0 deletes -delta positions; a deletion removes empty levels.
    void insertSpace(int64_t position, int64_t delta);
    // The run index of position in a layer; 0 when the level does not exist.
    int runAt(int64_t position, int level) const;
    // Deletes every layer; the covered length becomes 0.
    void clear();
    // Deletes, in order, each layer that is exactly one run of value 0.
    void removeEmptyLevels();

private:
    int64_t coveredLength;
    std::vector<std::unique_ptr<WideningSkipRunStyles>> layers;
};
