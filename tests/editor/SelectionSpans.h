#pragma once
// The ranges of an engine's selection as (anchor, caret) pairs, read through the messages.
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include <cstdint>
#include <utility>
#include <vector>

using Span = std::pair<int64_t, int64_t>; // anchor, caret

inline std::vector<Span> selectionSpans(HeadlessEngine& engine)
{
    std::vector<Span> out;
    const int count = engine.send(Message::selectionCount).toInt();
    for (int i = 0; i < count; ++i)
        out.emplace_back(engine.send(Message::selectionAnchorP, i).toLongLong(),
                         engine.send(Message::selectionCaretP, i).toLongLong());
    return out;
}
