#pragma once
#include "document/RunStylesInterface.h"

#include <cstdint>
#include <memory>

// A run holder that keeps its values in the narrowest run container that can hold every
// value stored so far: 8-bit values at first, 16-bit once a value above 255 arrives, 32-bit
// once one above 65,535 arrives. A switch adopts the narrower container's partition, so every
// run keeps its start and value, and it is never undone. Values enter and leave as unsigned
// 32-bit numbers; position and run questions go to the container in use.
template <class C8, class C16, class C32>
class WideningRuns
{
public:
    // width: 8, 16 or 32 bits to start with.
    explicit WideningRuns(int64_t length, int width = 8)
    {
        if (width >= 32)
            active = make(wide32, length);
        else if (width >= 16)
            active = make(narrow16, length);
        else
            active = make(narrow8, length);
    }
    WideningRuns(const WideningRuns&) = delete;
    WideningRuns& operator=(const WideningRuns&) = delete;

    // FillRange on the current width after widening when the value needs it; the result is
    // that of the container's FillRange.
    bool fillRange(int64_t position, uint32_t value, int64_t length)
    {
        widenFor(value);
        if (narrow8)
            return narrow8->FillRange(position, uint8_t(value), length);
        if (narrow16)
            return narrow16->FillRange(position, uint16_t(value), length);
        return wide32->FillRange(position, value, length);
    }

    // The value of a run, 0 outside (the spare element after the last run reads 0 as well).
    uint32_t valueOfRun(int run) const
    {
        if (narrow8)
            return narrow8->ValueOfRun(run);
        if (narrow16)
            return narrow16->ValueOfRun(run);
        return wide32->ValueOfRun(run);
    }

    uint32_t valueAt(int64_t position) const { return valueOfRun(int(active->RunFromPosition(position))); }
    int64_t runFromPosition(int64_t position) const { return active->RunFromPosition(position); }
    int runs() const { return active->Runs(); }
    int64_t runStart(int run) const { return active->RunStart(run); }
    int64_t runEnd(int run) const { return active->RunEnd(run); }
    int64_t length() const { return active->RunEnd(active->Runs() - 1); }
    // delta > 0 inserts space at position (joining the run that holds it), delta < 0 deletes.
    void insertOrDeleteSpace(int64_t position, int64_t delta) { active->InsertOrDeleteSpace(position, delta); }

    // 8, 16 or 32.
    int width() const { return narrow8 ? 8 : narrow16 ? 16 : 32; }
    RunStylesInterface* runStyles() const { return active; }

protected:
    template <class C>
    static C* make(std::unique_ptr<C>& slot, int64_t length)
    {
        slot = std::make_unique<C>();
        slot->DeleteAll(length);
        return slot.get();
    }

    void widenFor(uint32_t value)
    {
        if (narrow8) {
            if (value <= 0xFF)
                return;
            if (value <= 0xFFFF) {
                active = make(narrow16, 0);
                narrow16->TakeFrom(*narrow8);
            } else {
                active = make(wide32, 0);
                wide32->TakeFrom(*narrow8);
            }
            narrow8.reset();
        } else if (narrow16 && value > 0xFFFF) {
            active = make(wide32, 0);
            wide32->TakeFrom(*narrow16);
            narrow16.reset();
        }
    }

    // Exactly one width is set; `active` points to it.
    RunStylesInterface* active = nullptr;
    std::unique_ptr<C8> narrow8;
    std::unique_ptr<C16> narrow16;
    std::unique_ptr<C32> wide32;
};
