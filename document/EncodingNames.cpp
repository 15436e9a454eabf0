/*
 * Builds the lists of encodings a user can pick from, out of the codecs Qt reports and two fixed
 * tables that add a script group and an everyday name. Codec names are first brought into their
 * display form; the flat list puts fixed entries ahead of the sorted codecs, and the grouped
 * choices are then derived from that flat list. The tables are matched by lower-cased display
 * name, so their spelling must agree with the display form in everything but case.
 */
#include "document/EncodingNames.h"

#include "base/NaturalSort.h"

#include <QHash>
#include <QTextCodec>

#include <algorithm>

namespace {

struct EncodingGroup
{
    const char* group;
    // Separated by commas alone: the split does not trim, so a blank after a comma would become
    // part of the name and the lookup would miss it.
    const char* codecs;
};

constexpr EncodingGroup encodingGroups[] = {
    {"Arabic", "ISO-8859-6,Windows-1256"},
    {"Baltic", "ISO-8859-4,ISO-8859-13,Windows-1257"},
    {"Celtic", "ISO-8859-14"},
    {"Central European", "ISO-8859-2,Windows-1250"},
    {"Chinese Simplified", "GB2312,GB18030,GBK"},
    {"Chinese Traditional", "Big5,Big5-HKSCS"},
    {"Cyrillic", "IBM866,ISO-8859-5,KOI8-R,KOI8-U,Windows-1251"},
    {"Greek", "ISO-8859-7,Windows-1253"},
    {"Hebrew", "ISO-8859-8,Windows-1255"},
    {"Indian", "iscii-bng,iscii-dev,iscii-gjr,iscii-mlm,iscii-knd,iscii-ori,iscii-pnj,iscii-tlg,iscii-tml"},
    {"Japanese", "EUC-JP,ISO-2022-JP,Shift-JIS"},
    {"Korean", "EUC-KR,Windows-949"},
    {"Nordic", "ISO-8859-10"},
    {"Northern Saami", "WINSAMI2"},
    {"Romanian", "ISO-8859-16,Macintosh"},
    {"South European", "ISO-8859-3"},
    {"Tamil", "TSCII"},
    {"Thai", "IBM874,TIS-620"},
    {"Turkish", "ISO-8859-9,Windows-1254"},
    {"Unicode", "UTF-8,UTF-16BE,UTF-16LE,UTF-32BE,UTF-32LE"},
    {"Vietnamese", "Windows-1258"},
    {"Western European", "hp-roman8,IBM850,ISO-8859-1,ISO-8859-15,Windows-1252"},
};

// Names people use beside the standard one; a search for "latin" finds the Latin alphabets.
struct CommonName
{
    const char* codec;
    const char* name;
};

constexpr CommonName commonNames[] = {
    {"ISO-8859-1", "Latin-1"},   {"ISO-8859-2", "Latin-2"},    {"ISO-8859-3", "Latin-3"},
    {"ISO-8859-4", "Latin-4"},   {"ISO-8859-9", "Latin-5"},    {"ISO-8859-10", "Latin-6"},
    {"ISO-8859-13", "Latin-7"},  {"ISO-8859-14", "Latin-8"},   {"ISO-8859-15", "Latin-9"},
    {"ISO-8859-16", "Latin-10"}, {"Windows-1250", "Windows Latin-2"}, {"Windows-1252", "Windows Latin-1, ANSI"},
    {"Windows-1254", "Windows Latin-5"}, {"IBM850", "DOS Latin-1"}, {"IBM866", "DOS Cyrillic"},
    {"Windows-1251", "Windows Cyrillic"}, {"Macintosh", "Mac Roman"}, {"Shift-JIS", "SJIS"},
    {"ISO-8859-5", "Cyrillic"}, {"ISO-8859-6", "Arabic"}, {"ISO-8859-7", "Greek"}, {"ISO-8859-8", "Hebrew"},
};

// Lower-case codec name -> group name.
const QHash<QString, QString>& groupOfCodec()
{
    // Built on the first call and shared afterwards; callers get a reference that stays valid
    // until the program ends.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> groups;
        for (const EncodingGroup& row : encodingGroups) {
            const QString group = QString::fromLatin1(row.group);
            for (const QString& codec : QString::fromLatin1(row.codecs).split(QLatin1Char(',')))
                groups.insert(codec.toLower(), group);
        }
        return groups;
    }();
    return table;
}

} // namespace

QString codecDisplayName(const QString& name)
{
    // The general rule below changes only the first letter, which would leave this name all in
    // capitals.
    if (name.compare(QLatin1String("WINSAMI2"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Winsami2");
    QString shown = name;
    shown.replace(QLatin1Char('_'), QLatin1Char('-'));
    // An empty name has no first letter to index and is returned empty.
    if (!shown.isEmpty())
        shown[0] = shown[0].toTitleCase();
    return shown;
}

QStringList encodingList(bool detail, bool separator)
{
    QStringList names;
    for (const int mib : QTextCodec::availableMibs()) {
        QTextCodec* codec = QTextCodec::codecForMib(mib);
        if (!codec)
            continue;
        const QString name = QString::fromLatin1(codec->name());
        // These are left out because fixed entries are put in front further down. A UTF name
        // without a byte order, such as "UTF-16", therefore does not appear in the list.
        if (name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 || name.startsWith(QLatin1String("UTF")))
            continue;
        names.append(codecDisplayName(name));
    }
    // Done before sorting, so that a detailed list is ordered by group first. A codec in no group
    // keeps its bare name.
    if (detail) {
        const QHash<QString, QString>& groups = groupOfCodec();
        for (QString& entry : names) {
            const auto found = groups.constFind(entry.toLower());
            if (found != groups.constEnd())
                entry = *found + QStringLiteral(" (") + entry + QLatin1Char(')');
        }
    }
    // Sorting also brings equal names together, which std::unique needs since it drops only
    // adjacent repeats. The order is by character code, so "ISO-8859-10" comes before "ISO-8859-2"
    // in this list.
    std::sort(names.begin(), names.end());
    // Qt reaches some codecs (GBK) through several MIBs: each is listed once.
    names.erase(std::unique(names.begin(), names.end()), names.end());

    QStringList list = {QStringLiteral("System"), QStringLiteral("Hexadecimal")};
    if (separator)
        list.append(QString());
    for (const char* unicode : {"UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE", "UTF-32LE"}) {
        const QString name = QString::fromLatin1(unicode);
        list.append(detail ? QStringLiteral("Unicode (%1)").arg(name) : name);
    }
    if (separator)
        list.append(QString());
    return list + names;
}

QVector<EncodingChoice> encodingChoices()
{
    QHash<QString, QString> common;
    for (const CommonName& row : commonNames)
        common.insert(QString::fromLatin1(row.codec).toLower(), QString::fromLatin1(row.name));
    const QHash<QString, QString>& groups = groupOfCodec();
    const QString unicode = QStringLiteral("Unicode");
    const QString other = QStringLiteral("Other");

    QVector<EncodingChoice> choices;
    // Asks for bare names without separators: a name with its group in front would miss both
    // lookups below, and an empty entry would become a choice.
    for (const QString& name : encodingList(false, false)) {
        if (name == QLatin1String("Hexadecimal"))
            continue;
        // A name missing from the table falls into "Other", except "System", which gets no group
        // and so stays at the top level.
        QString group = groups.value(name.toLower(), name == QLatin1String("System") ? QString() : other);
        // The Unicode group serves only to recognise these codecs; clearing it puts them at the
        // top level beside "System".
        if (group == unicode)
            group.clear();
        choices.append({name, group, common.value(name.toLower())});
    }
    // Top level first, "Other" last; the rest by group name, then by codec name as a person
    // reads numbers ("ISO-8859-2" before "ISO-8859-10").
    const QCollator collator = naturalCollator();
    auto rank = [&](const QString& group) { return group.isEmpty() ? 0 : group == other ? 2 : 1; };
    // The sort must be stable: the comparison calls all top-level entries equal, and only
    // stability keeps them in their incoming order.
    std::stable_sort(choices.begin(), choices.end(), [&](const EncodingChoice& a, const EncodingChoice& b) {
        if (rank(a.group) != rank(b.group))
            return rank(a.group) < rank(b.group);
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group.isEmpty())
            return false; // System, then the Unicode codecs as encodingList orders them
        return collator.compare(a.name, b.name) < 0;
    });
    return choices;
}
