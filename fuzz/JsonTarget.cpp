#include "fuzz/FuzzTargets.h"

#include "base/JsonFile.h"

#include <json/value.h>

#include <QFile>
#include <QTemporaryDir>

std::string fuzzJson(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const Json::Value parsed = parseJson(text);

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.config"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return "cannot write the input file";
    file.close();
    Json::Value read;
    QString error;
    const bool ok = readJsonFile(path, read, &error);
    if (ok == parsed.isNull())
        return "reading the file and parsing its text disagree on whether it is JSON";
    if (ok && !(read == parsed))
        return "reading the file and parsing its text give different values";
    if (!ok && error.isEmpty())
        return "a failed read gives no reason";
    return {};
}
