#pragma once
// How often each distinct word stands in the completion word index, kept up to date as word
// runs are written, cleared and shifted, so an edit updates the word set from what it removed
// and added instead of counting the whole index again. A second run layer, aligned with the
// index's word runs, names each run's word by id: a cleared run's word is known even when its
// text is already gone. Guarded by the completion analyzer's lock.

#include "document/WideningSkipRunStyles.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lang {

class CompleteWordCounts
{
public:
    struct Word
    {
        QByteArray text;
        uint32_t value = 0; // the word's index value
        uint32_t count = 0; // runs of the id layer holding it
    };

    explicit CompleteWordCounts(int64_t length) : ids(length, 16) {}

    // A word run with index value `value` and text `text` now covers [start, end).
    void addRun(int64_t start, int64_t end, uint32_t value, const QByteArray& text);
    // No word run covers [start, end) any more.
    void clear(int64_t start, int64_t end);
    void shift(int64_t position, int64_t delta) { ids.insertOrDeleteSpace(position, delta); }

    // Ids whose count changed since the last call, each once.
    std::vector<uint32_t> takeTouched();
    bool touchedAny() const { return !touched.empty(); }
    const Word& word(uint32_t id) const { return words[id]; }
    // Frees an id whose count is 0 once the word set no longer holds its word.
    void release(uint32_t id);
    // How many runs of each word lie wholly inside [start, end), by id.
    std::unordered_map<uint32_t, uint32_t> countInside(int64_t start, int64_t end) const;

private:
    void touch(uint32_t id);
    void changeCount(uint32_t id, int delta);
    // Counts what a fill of [start, end) does to the runs it overlaps: a run inside goes, a run
    // around it splits in two, a run it cuts stays one.
    void overwrite(int64_t start, int64_t end);

    WideningSkipRunStyles ids; // id + 1 over each word run, 0 elsewhere
    std::vector<Word> words;   // by id
    std::vector<uint32_t> freeIds;
    std::unordered_map<std::string, uint32_t> idOfKey; // value bytes then text
    std::vector<uint32_t> touched;
    std::vector<bool> isTouched; // by id
};

} // namespace Lang
