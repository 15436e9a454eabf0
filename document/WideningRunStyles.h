#pragma once
#include "document/RunStyles.h"
#include "document/WideningRuns.h"

// The widening holder over the plain run containers (lexer token runs, display lines).
class WideningRunStyles : public WideningRuns<Uint8RunStyles, Uint16RunStyles, Uint32RunStyles>
{
public:
    using WideningRuns::WideningRuns;

    // SetValueOfRun on the current width after widening when needed, merging equal neighbours.
    void setValueOfRun(int run, uint32_t value);
};

extern template class WideningRuns<Uint8RunStyles, Uint16RunStyles, Uint32RunStyles>;
