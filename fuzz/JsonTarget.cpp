/*
 * Parses one text twice, from memory and through a file, and reports where the two answers differ.
 */
#include "fuzz/FuzzTargets.h"

#include "base/JsonFile.h"
#include "fuzz/FuzzFile.h"

#include <json/value.h>

std::string fuzzJson(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const Json::Value parsed = parseJson(text);

    const QString path = writeFuzzFile(QStringLiteral("fuzz.config"), text);
    if (path.isEmpty())
        return "cannot write the input file";
    Json::Value read;
    QString error;
    const bool ok = readJsonFile(path, read, &error);
    // A null value stands for text that did not parse, so ok must be the opposite of isNull();
    // equal answers mean one reading accepted what the other refused.
    if (ok == parsed.isNull())
        return "reading the file and parsing its text disagree on whether it is JSON";
    if (ok && !(read == parsed))
        return "reading the file and parsing its text give different values";
    if (!ok && error.isEmpty())
        return "a failed read gives no reason";
    return {};
}
