#pragma once
#include "document/RunStylesInterface.h"
#include "document/SplitVector.h"

#include <cstdint>
#include <memory>

// A run container: a value of type T for every position of a 64-bit length, kept as runs
// whose starts live in a partitioning P (`Partitioning` or `SkipPartition`) and whose values
// live in a gap array. `values` holds one element more than there are runs: the last one is
// a spare that lookups never read. The edits keep neighbouring runs at different values
// (merging equal neighbours at every boundary they touch), except for the empty last run a
// deletion up to the end can leave.
//
// Not locked: owners that share a container between threads guard it with their spin lock.
// The member definitions are compiled once per instantiation (RunStyles.cpp,
// SkipRunStyles.cpp).
template <class P, class T>
class RunStylesTemplate : public RunStylesInterface
{
public:
    using Partition = P;
    using Value = T;

    // One run of value over [0, length).
    explicit RunStylesTemplate(int64_t length = 0, T value = T());
    ~RunStylesTemplate() override;
    RunStylesTemplate(const RunStylesTemplate&) = delete;
    RunStylesTemplate& operator=(const RunStylesTemplate&) = delete;

    void InsertOrDeleteSpace(int64_t position, int64_t delta) override;
    int64_t RunFromPosition(int64_t position) const override;
    int Runs() const override;
    int64_t RunStart(int run) const override;
    int64_t RunEnd(int run) const override;
    int64_t StartRun(int64_t position) const override;
    int64_t EndRun(int64_t position) const override;

    // Starts over with one run of value over [0, length) (the spare element is 0).
    void DeleteAll(int64_t length, T value = T());
    int64_t Length() const;
    T ValueAt(int64_t position) const;
    // The value of a run; the zero value outside (the spare element reads 0 as well).
    T ValueOfRun(int run) const { return values->ValueAt(run); }

    // Gives [position, position + length) the value; a fill past the length ends there.
    // The result is true when no new run boundary was needed (the range merged with a
    // neighbour or already held the value), false otherwise. `changed`, when given, tells
    // whether anything changed at all.
    bool FillRange(int64_t position, T value, int64_t length, bool* changed = nullptr);
    // Inserts length positions at position. Mode 0: at a run boundary the space joins the run
    // before; mode 1: it joins the run that holds position; mode 2: as mode 1, then the new
    // space holds 0. Other modes do nothing.
    void InsertSpace(int64_t position, int64_t length, int mode);
    void DeleteRange(int64_t position, int64_t length);
    // Removes the starts of runs run .. run + count - 1; each joins the run before it.
    void RemoveRuns(int run, int count);
    // Sets the value of one run; with merge, equal neighbours are merged into one run.
    void SetValueOfRun(int run, T value, bool merge = true);

    // Adopts the partition of another container unchanged (every run keeps its start) and
    // takes over its values, converted to T. The other container is left empty.
    template <class U>
    void TakeFrom(RunStylesTemplate<P, U>& other);

protected:
    template <class, class>
    friend class RunStylesTemplate;

    // Cuts [position, position + length) to the container; false when nothing is left.
    // Returns the end of the cut range in end (no overflow for huge lengths).
    bool ClipRange(int64_t& position, int64_t length, int64_t& end) const;

    std::unique_ptr<P> starts;
    std::unique_ptr<SplitVector<T>> values;
};
