/*
 * Holds the explicit instantiation that the header's extern template declaration relies on.
 */
#include "document/WideningSkipRunStyles.h"

template class WideningRuns<Uint8SkipRunStyles, Uint16SkipRunStyles, Uint32SkipRunStyles>;
