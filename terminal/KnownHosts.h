#pragma once
// The SSH folder's "known_hosts" file. Only the SSH bridge changes it, and always through these
// functions: the whole file is rewritten atomically, readable by its owner only, in a folder only
// its owner may enter.

#include <QByteArray>
#include <QString>

namespace KnownHosts {

// The name a host's line starts with: the bare host on port 22, "[host]:port" otherwise.
QByteArray hostName(const QByteArray& host, int port);

// content without its first line whose text before the first space (the whole line when it has
// none) equals name byte for byte; the other lines keep their order.
QByteArray withoutFirstLineOf(const QByteArray& content, const QByteArray& name);

// The key fields ("type base64") of content's first line for name, the line an accepted new key
// replaces; empty when there is none.
QByteArray firstKeyOf(const QByteArray& content, const QByteArray& name);

// Makes folder (owner-only) when needed.
bool makeFolder(const QString& folder, QString* error);

// Appends entry (one known_hosts line) to folder's file, first dropping the first line of
// replacedName when that is not empty. Nothing changes on failure; error says why.
bool record(const QString& folder, const QByteArray& entry, const QByteArray& replacedName, QString* error);

} // namespace KnownHosts
