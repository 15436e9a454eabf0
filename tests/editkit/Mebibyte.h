#pragma once
// The unit of file sizes in the reader tests.

#include <QtGlobal>

inline constexpr qint64 MiB = 1048576;
