#pragma once
// The byte readers and window loaders of document match subjects. userData is always the
// subject's DocumentReader, whose document is read. Readers cache the last byte and the block
// that holds it, so sequential reads cost a compare and an index; they keep that state in the
// reader, so one subject serves one thread.
//
// Plain: the document's bytes, the window pointing into the buffer's blocks.
// Masked: bytes of the language host's comment runs (class 2, with ignoreComments) and string
// runs (class 3, with ignoreStrings) and of runs with bit 7 set read as spaces; the window is a
// copy into the subject's own buffer with those bytes overwritten. Each run look-up takes the
// host's lock.
// Screen-limited: every position at or after the document's screenStart reads as 0; the window
// is a copy into the subject's own buffer with those bytes zeroed.

#include "regex/MatchSubject.h"

#include <cstdint>

uint8_t readDocumentByte(int64_t position, void* userData);
uint8_t readDocumentByteBeforeScreen(int64_t position, void* userData);
uint8_t readMaskedDocumentByte(int64_t position, void* userData);
uint8_t readMaskedDocumentByteBeforeScreen(int64_t position, void* userData);

void loadDocumentWindow(SubjectWindow* window, void* userData, int64_t position);
void loadDocumentWindowBeforeScreen(SubjectWindow* window, void* userData, int64_t position);
void loadMaskedDocumentWindow(SubjectWindow* window, void* userData, int64_t position);
void loadMaskedDocumentWindowBeforeScreen(SubjectWindow* window, void* userData, int64_t position);

// Own window buffers of document subjects hold the text length, but at most this many bytes.
constexpr int64_t DocumentWindowCapacity = 524288;
