/*
 * Finds the user's key bindings that built-in ones hide and describes them as text. The user's
 * file is read once and parsed twice: for the line of each array element, and for the bindings
 * themselves. Both files are loaded into a temporary keymap, which reports the shadowed bindings,
 * and each binding's entry index leads back to its line.
 */
#include "services/ShadowedKeys.h"

#include "base/JsonFile.h"
#include "services/JsonSettings.h"
#include "services/SuperKeymap.h"

#include <QFile>
#include <QObject>

#include <algorithm>

#include <json/value.h>

namespace {

// The 1-based line of each element of a JSON array text; empty when it is no array.
QList<int> elementLines(const QByteArray& text)
{
    const Json::Value root = parseJson(text);
    if (!root.isArray())
        return {};
    // Offsets count from after a byte-order mark, which holds no line break.
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    QList<int> lines;
    for (const Json::Value& element : root) {
        const int offset = int(std::min<ptrdiff_t>(element.getOffsetStart(), body.size()));
        lines.append(1 + int(body.left(offset).count('\n')));
    }
    return lines;
}

} // namespace

QString shadowedUserKeysNote(const QString& builtInPath, const QString& userPath)
{
    QFile file(userPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJsonFileSize)
        return QString();
    const QByteArray text = file.read(kMaxJsonFileSize);
    const QList<int> lines = elementLines(text);
    // An empty list means either text that is no array or an array without elements; neither has
    // bindings to report.
    if (lines.isEmpty())
        return QString();

    JsonSettings builtIn(builtInPath, QString());
    SuperKeymap keymap(nullptr);
    keymap.load(builtIn.globalRoot().toList(), SuperKeymap::KeymapLayer, Key::BuiltIn);
    keymap.load(jsonToVariant(parseJson(text)).toList(), SuperKeymap::KeymapLayer, Key::User);

    const QStringList kits = {QStringLiteral("Editor"), QStringLiteral("Terminal")};
    QStringList notes;
    for (const SuperKeymap::ShadowedBinding& shadowed : keymap.shadowedUserBindings(kits)) {
        // entry is an index into the root array, so lines must hold one item per element, in file
        // order.
        const int line = lines.value(shadowed.binding->entry);
        QString why = conditionAlwaysHolds(*shadowed.takenBy)
            ? QObject::tr("a built-in binding that comes first")
            : QObject::tr("a built-in binding that comes first wherever its condition holds");
        // The kits are named only when the shadowing does not cover all of them.
        if (shadowed.kits.size() < kits.size())
            why += QObject::tr(", in the %1 kit").arg(shadowed.kits.join(QStringLiteral(", ")));
        notes.append(QObject::tr("line %1: %2 runs %3 (%4), not %5.")
                         .arg(QString::number(line), keySequenceDisplayText(shadowed.keys),
                              bindingName(*shadowed.takenBy), why, bindingName(*shadowed.binding)));
    }
    if (notes.isEmpty())
        return QString();
    return userPath + QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
}
