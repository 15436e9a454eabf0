#include "terminal/CharWidth.h"

#include "terminal/CharWidthTables.h"

#include <algorithm>

namespace {

bool inList(const CharWidthTables::RangeList& list, uint32_t codePoint)
{
    const auto* end = list.ranges + list.count;
    const auto* it = std::upper_bound(list.ranges, end, codePoint,
                                      [](uint32_t cp, const CharWidthTables::CodePointRange& r) {
                                          return cp < r.first;
                                      });
    return it != list.ranges && codePoint <= (it - 1)->last;
}

} // namespace

int charWidthClass(uint32_t codePoint)
{
    static constexpr int kClasses[CharWidthTables::kListCount] = {
        WidthSingle,    WidthPrivateUse, WidthNonPrinting, WidthCombining,
        WidthDouble,    WidthAmbiguous,  WidthUnassigned,  WidthWidened,
    };
    for (int i = 0; i < CharWidthTables::kListCount; ++i) {
        if (inList(CharWidthTables::kLists[i], codePoint))
            return kClasses[i];
    }
    return WidthSingle;
}
