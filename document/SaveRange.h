#pragma once

#include <QString>
#include <cstdint>

class CSuperBufferBase;
class QTextCodec;

// Writes the text [start, end) of buffer to path through a save file (temporary file and rename),
// converting from the document's codec to the target codec when they differ, with the target's
// byte-order mark first when writeBom is set. Returns an empty string on success, else the error.
//
// A save that would lose text fails and leaves the target untouched: characters the target codec
// cannot represent, bytes the document codec cannot decode, and text of a large-file store that
// could no longer be read from its file. The direct-write fall-back of the save file is never used
// for the file a large-file store reads from, since it would overwrite bytes still to be read.
QString saveRange(const QString& path, CSuperBufferBase& buffer, int64_t start, int64_t end, bool writeBom,
                  QTextCodec* targetCodec, QTextCodec* documentCodec);
