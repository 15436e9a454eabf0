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
//
// A file with other names (hard links) is written in place so that every name sees the new text;
// over the file a large-file store reads from only when the whole text goes out as it is, after
// which the store reads the rewritten file. Where that cannot be done, the file is replaced under
// this name alone when mayReplaceLinked, and otherwise nothing is written.
QString saveRange(const QString& path, CSuperBufferBase& buffer, int64_t start, int64_t end, bool writeBom,
                  QTextCodec* targetCodec, QTextCodec* documentCodec, bool mayReplaceLinked = false);
