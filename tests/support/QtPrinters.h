/*
 * Prints Qt strings, byte arrays, lists and variants as text in test messages. GoogleTest finds
 * PrintTo through the argument's namespace, so these overloads stay in the global one with the Qt
 * types.
 */
#pragma once
// Readable GoogleTest failure output for the Qt value types tests compare most.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

// An invalid variant may have a null type name, which must not reach the stream.
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << "QVariant(" << (value.typeName() ? value.typeName() : "invalid") << ", "
         << value.toString().toStdString() << ')';
}
