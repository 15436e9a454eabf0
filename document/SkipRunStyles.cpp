/*
 * Generates the run container code over SkipPartition for three value widths in one place.
 */
#include "document/SkipRunStyles.h"
#include "document/RunStylesTemplateImpl.h"

template class RunStylesTemplate<SkipPartition, uint8_t>;
template class RunStylesTemplate<SkipPartition, uint16_t>;
template class RunStylesTemplate<SkipPartition, uint32_t>;

// Instantiating a class template does not instantiate its member templates, so each widening
// TakeFrom is named separately.
template void RunStylesTemplate<SkipPartition, uint16_t>::TakeFrom(RunStylesTemplate<SkipPartition, uint8_t>&);
template void RunStylesTemplate<SkipPartition, uint32_t>::TakeFrom(RunStylesTemplate<SkipPartition, uint8_t>&);
template void RunStylesTemplate<SkipPartition, uint32_t>::TakeFrom(RunStylesTemplate<SkipPartition, uint16_t>&);
