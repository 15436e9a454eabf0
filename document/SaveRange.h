#pragma once

#include <QString>
#include <cstdint>

class CSuperBufferBase;
class QTextCodec;

// Writes the text [start, end) of buffer to path through a SafeFileWriter,
// converting from the document's codec to the target codec when they differ, with the target's
// byte-order mark first when writeBom is set. Returns an empty string on success, else the error.
//
// A save that would lose text fails and leaves the target untouched: characters the target codec
// cannot represent, bytes the document codec cannot decode, and text of a large-file store that
// could no longer be read from its file. Any failure leaves the old file byte for byte. Where the
// folder takes no new file, the save is done in place (text complete first, old bytes kept aside),
// except over the file a large-file store reads from, whichever name it is given by.
QString saveRange(const QString& path, CSuperBufferBase& buffer, int64_t start, int64_t end, bool writeBom,
                  QTextCodec* targetCodec, QTextCodec* documentCodec);
