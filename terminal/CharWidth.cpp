#include "terminal/CharWidth.h"

#include "terminal/CharWidthTables.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kClasses[CharWidthTables::kListCount] = {
    WidthSingle,    WidthPrivateUse, WidthNonPrinting, WidthCombining,
    WidthDouble,    WidthAmbiguous,  WidthUnassigned,  WidthWidened,
};

constexpr uint32_t kPlaneSize = 0x10000;

bool inList(const CharWidthTables::RangeList& list, uint32_t codePoint)
{
    const auto* end = list.ranges + list.count;
    const auto* it = std::upper_bound(list.ranges, end, codePoint,
                                      [](uint32_t cp, const CharWidthTables::CodePointRange& r) {
                                          return cp < r.first;
                                      });
    return it != list.ranges && codePoint <= (it - 1)->last;
}

int searchedClass(uint32_t codePoint)
{
    for (int i = 0; i < CharWidthTables::kListCount; ++i) {
        if (inList(CharWidthTables::kLists[i], codePoint))
            return kClasses[i];
    }
    return WidthSingle;
}

// The classes of the basic plane, where nearly all text lies, looked up instead of searched in
// every list: a screen repaint asks for each of its characters. Filled from the last list to
// the first, so that the first list that holds a code point decides, as in the search.
std::array<int8_t, kPlaneSize> basicPlaneClasses()
{
    std::array<int8_t, kPlaneSize> classes;
    classes.fill(int8_t(WidthSingle));
    for (int i = CharWidthTables::kListCount - 1; i >= 0; --i) {
        const CharWidthTables::RangeList& list = CharWidthTables::kLists[i];
        for (size_t r = 0; r < list.count && list.ranges[r].first < kPlaneSize; ++r) {
            const uint32_t last = std::min(list.ranges[r].last, kPlaneSize - 1);
            std::fill(classes.begin() + list.ranges[r].first, classes.begin() + last + 1, int8_t(kClasses[i]));
        }
    }
    return classes;
}

} // namespace

int charWidthClass(uint32_t codePoint)
{
    static const std::array<int8_t, kPlaneSize> basicPlane = basicPlaneClasses();
    return codePoint < kPlaneSize ? basicPlane[codePoint] : searchedClass(codePoint);
}
