#pragma once
// Encoding names as the user sees and chooses them. Needs nothing but Qt's codecs, so the text
// widget and the main window can show them without the file-reading side of encodings.

#include <QString>
#include <QStringList>
#include <QVector>

// A codec name as menus show it: "_" written "-", the first letter upper case
// ("macintosh" -> "Macintosh", "WINSAMI2" -> "Winsami2").
QString codecDisplayName(const QString& name);

// The encodings a user may choose from: "System", "Hexadecimal", the five Unicode codecs, then
// every other codec Qt has, sorted. With detail, names carry their script group
// ("Western European (ISO-8859-1)"); with separator, empty entries mark the two menu
// separators.
QStringList encodingList(bool detail, bool separator);

// One encoding as the encoding menus offer it.
struct EncodingChoice
{
    QString name;       // as codecDisplayName gives it, what the view reports and reloads with
    QString group;      // the script group ("Western European"); empty for the top level
    QString commonName; // what people also call it ("Latin-1"), or empty
};

// Every encoding of encodingList in menu order: "System", then the Unicode codecs at the top
// level, then one group after another by group name ("Other" for the codecs of no group,
// last), the codecs of a group in natural order.
QVector<EncodingChoice> encodingChoices();
