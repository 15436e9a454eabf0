#pragma once
#include <QByteArray>
#include <QString>

namespace Json {
class Value;
}

// Every configuration file is JSON with comments allowed and a UTF-8 byte-order mark skipped;
// the root must be an object or an array. These functions may run on any thread, except
// writeJsonFile, which can show a message box.

// Parses text. On failure returns null and error receives the reader's messages (line and
// column of each error, then its text). A document nested deeper than 1000 levels is an error.
Json::Value parseJson(const QByteArray& text, QString* error = nullptr);

// Reads and parses the file at path into out. False when path is empty or the file cannot be
// read (out unchanged), or when it does not parse (out becomes null). Files larger than
// kMaxJsonFileSize are refused. error (when given) receives the reason of a failure.
bool readJsonFile(const QString& path, Json::Value& out, QString* error = nullptr);

constexpr qint64 kMaxJsonFileSize = 64 * 1024 * 1024;

// Writes value in the layout of formatJson. The new text goes to a temporary file that
// replaces path only after every byte has reached the disk, so a failure leaves the old
// file as it was. On failure the user sees "Could not save config file:" with the path,
// and the result is false.
bool writeJsonFile(const QString& path, const Json::Value& value);

// writeJsonFile without the message box; error (when given) receives the reason of a failure.
bool saveJsonFile(const QString& path, const Json::Value& value, QString* error = nullptr);
