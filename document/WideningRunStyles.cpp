/*
 * Instantiates the run holder and sets a single run's value, widening first so that no cast cuts
 * the value.
 */
#include "document/WideningRunStyles.h"

template class WideningRuns<Uint8RunStyles, Uint16RunStyles, Uint32RunStyles>;

void WideningRunStyles::setValueOfRun(int run, uint32_t value)
{
    widenFor(value);
    if (narrow8)
        narrow8->SetValueOfRun(run, uint8_t(value));
    else if (narrow16)
        narrow16->SetValueOfRun(run, uint16_t(value));
    else
        wide32->SetValueOfRun(run, value, true);
}
