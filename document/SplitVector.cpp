#include "document/SplitVector.h"

// The element types the document model uses, compiled once here.
template class SplitVector<char>;
template class SplitVector<int8_t>;
template class SplitVector<uint8_t>;
template class SplitVector<uint16_t>;
template class SplitVector<int32_t>;
template class SplitVector<uint32_t>;
template class SplitVector<uint64_t>;
template class SplitVector<double>;
