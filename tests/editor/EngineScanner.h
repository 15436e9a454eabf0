#pragma once
// One of the mark scanners of an engine's document.

#include "document/Document.h"
#include "document/MarkScanner.h"
#include "support/HeadlessEngine.h"

inline MarkScanner& scanner(HeadlessEngine& engine, int index) { return *engine.document()->scanners[size_t(index)]; }
