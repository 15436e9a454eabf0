/*
 * Keeps a count of runs for each distinct word by setting what a write puts down against what it
 * destroys. addRun and clear both pass their stretch through overwrite before they fill the id
 * layer, because the old runs can only be read until then. A count change also queues the word's
 * id; takeTouched hands that queue over, and release recycles an id once its count is 0.
 */
#include "lang/CompleteWordCounts.h"

#include <algorithm>

namespace Lang {

namespace {

std::string keyOf(uint32_t value, const QByteArray& text)
{
    // The value takes a fixed four bytes at the front, so no two different pairs of value and text
    // can share a key.
    std::string key(reinterpret_cast<const char*>(&value), sizeof value);
    key.append(text.constData(), size_t(text.size()));
    return key;
}

} // namespace

void CompleteWordCounts::touch(uint32_t id)
{
    if (isTouched.size() <= id)
        isTouched.resize(words.size(), false);
    if (!isTouched[id]) {
        isTouched[id] = true;
        touched.push_back(id);
    }
}

void CompleteWordCounts::changeCount(uint32_t id, int delta)
{
    words[id].count = uint32_t(int64_t(words[id].count) + delta);
    touch(id);
}

void CompleteWordCounts::overwrite(int64_t start, int64_t end)
{
    const int last = int(ids.runFromPosition(end - 1));
    for (int run = int(ids.runFromPosition(start)); run <= last; ++run) {
        const uint32_t stored = ids.valueOfRun(run);
        if (stored == 0)
            continue;
        const int64_t runStart = ids.runStart(run);
        const int64_t runEnd = ids.runEnd(run);
        if (runStart >= start && runEnd <= end)
            changeCount(stored - 1, -1);
        else if (runStart < start && runEnd > end)
            changeCount(stored - 1, +1);
    }
}

void CompleteWordCounts::addRun(int64_t start, int64_t end, uint32_t value, const QByteArray& text)
{
    // Turned away before an id is handed out, so that a refused run leaves no word with a count of
    // 0 behind.
    if (end <= start || end > ids.length())
        return;
    auto [slot, added] = idOfKey.try_emplace(keyOf(value, text), 0);
    if (added) {
        if (freeIds.empty()) {
            slot->second = uint32_t(words.size());
            words.emplace_back();
        } else {
            slot->second = freeIds.back();
            freeIds.pop_back();
        }
        words[slot->second] = Word{text, value, 0};
    }
    const uint32_t id = slot->second;
    overwrite(start, end);
    // With a word at [0, 10), adding it again at [4, 6) gives 1, then 2 for the split, 3 for the
    // new run, and 1 after both joins.
    changeCount(id, +1);
    // A neighbour run of the same word joins the new one: two runs become one.
    const bool joinsBefore = start > 0 && ids.valueAt(start - 1) == id + 1;
    const bool joinsAfter = end < ids.length() && ids.valueAt(end) == id + 1;
    ids.fillRange(start, id + 1, end - start);
    changeCount(id, -int(joinsBefore) - int(joinsAfter));
}

void CompleteWordCounts::clear(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, ids.length());
    if (end <= start)
        return;
    overwrite(start, end);
    ids.fillRange(start, 0, end - start);
}

std::vector<uint32_t> CompleteWordCounts::takeTouched()
{
    // Only the queued flags are reset; one left set would keep that id out of the next queue.
    for (const uint32_t id : touched)
        isTouched[id] = false;
    std::vector<uint32_t> taken;
    taken.swap(touched);
    return taken;
}

void CompleteWordCounts::release(uint32_t id)
{
    Word& word = words[id];
    if (word.count != 0)
        return;
    // The key is built from the word's own fields, so the entry must be erased before they are
    // reset.
    idOfKey.erase(keyOf(word.value, word.text));
    word = Word();
    freeIds.push_back(id);
}

std::unordered_map<uint32_t, uint32_t> CompleteWordCounts::countInside(int64_t start, int64_t end) const
{
    std::unordered_map<uint32_t, uint32_t> inside;
    end = std::min(end, ids.length());
    if (end <= start)
        return inside;
    const int last = int(ids.runFromPosition(end - 1));
    for (int run = int(ids.runFromPosition(start)); run <= last; ++run)
        if (const uint32_t stored = ids.valueOfRun(run); stored && ids.runStart(run) >= start && ids.runEnd(run) <= end)
            ++inside[stored - 1];
    return inside;
}

} // namespace Lang
