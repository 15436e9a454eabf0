#include "base/JsonFile.h"

#include "base/AtomicFile.h"
#include "base/ConfigWrite.h"
#include "base/JsonWriter.h"

#include <QFile>
#include <QObject>

#include <json/reader.h>

#include <algorithm>
#include <memory>

Json::Value parseJson(const QByteArray& text, QString* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = true;
    builder["strictRoot"] = true;
    builder["skipBom"] = true;
    // Each parse has its own depth limit; nothing is shared between threads.
    builder["stackLimit"] = 1000;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());

    Json::Value root;
    std::string messages;
    bool ok = false;
    try {
        ok = reader->parse(text.constData(), text.constData() + text.size(), &root, &messages);
    } catch (const std::exception& e) {
        // The reader throws for nesting beyond its limit; that is a broken file, not a crash.
        ok = false;
        messages += e.what();
    }
    if (!ok) {
        if (error)
            *error = QString::fromStdString(messages);
        return Json::Value();
    }
    return root;
}

bool readJsonFile(const QString& path, Json::Value& out, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(QObject::tr("No file name."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const auto tooLarge = [&] {
        return fail(QObject::tr("The file is larger than %1 MiB.").arg(kMaxJsonFileSize >> 20));
    };
    if (file.size() > kMaxJsonFileSize)
        return tooLarge();
    // Room for the size the file says it has; a file that reports no size (a pipe, a file of
    // the proc file system) or grows meanwhile is read on in pieces up to the limit.
    QByteArray text(int(file.size()), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == text.size())
            text.resize(int(std::min<qint64>(kMaxJsonFileSize + 1, filled + std::max<qint64>(filled, 4096))));
        const qint64 got = file.read(text.data() + filled, text.size() - filled);
        if (got < 0)
            return fail(file.errorString());
        if (got == 0)
            break;
        filled += got;
        if (filled > kMaxJsonFileSize)
            return tooLarge();
    }
    text.resize(int(filled));
    out = parseJson(text, error);
    return !out.isNull();
}

bool saveJsonFile(const QString& path, const Json::Value& value, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QObject::tr("No file name.");
        return false;
    }
    const std::string text = formatJson(value);
    return writeFileAtomically(path, QByteArray::fromRawData(text.data(), int(text.size())), error);
}

bool writeJsonFile(const QString& path, const Json::Value& value)
{
    if (path.isEmpty())
        return false;
    const std::string text = formatJson(value);
    return writeConfigFile(path, QByteArray::fromRawData(text.data(), int(text.size())));
}
