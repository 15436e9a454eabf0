#pragma once
#include "document/SkipRunStyles.h"
#include "document/WideningRuns.h"

// The widening holder over the skip run containers (analyzers' token layers, fold levels).
class WideningSkipRunStyles : public WideningRuns<Uint8SkipRunStyles, Uint16SkipRunStyles, Uint32SkipRunStyles>
{
public:
    using WideningRuns::WideningRuns;
};

extern template class WideningRuns<Uint8SkipRunStyles, Uint16SkipRunStyles, Uint32SkipRunStyles>;
