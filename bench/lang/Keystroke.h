#pragma once
// One typed character, or its deletion, as its own undo step: the edit the language benchmarks
// time the analyzers after.

#include "document/Document.h"
#include "document/UndoGroupGuard.h"

#include <cstdint>

inline void typeOrDeleteOneCharacter(Document& document, int64_t position, bool insert)
{
    UndoGroupGuard group(document, "type");
    if (insert)
        document.ReplaceRange(position, 1, "x", 0);
    else
        document.ReplaceRange(position, 0, "", 1);
}
