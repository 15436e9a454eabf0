#pragma once
// Files of the checkout the tests and benchmarks were built from (shipped resources, samples,
// fuzz corpora).

#include <QString>

// The absolute path of `relative` (e.g. "resources/Terminal/Terms") inside that checkout.
QString sourceTreePath(const QString& relative);
