#pragma once
// Readable GoogleTest failure output for the Qt GUI value types (colours, sizes).
#include <QColor>
#include <QList>
#include <QSize>

#include <ostream>

inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << "QColor(" << colour.name(QColor::HexArgb).toStdString() << ')';
}

inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << "QSize(" << size.width() << " x " << size.height() << ')';
}

inline void PrintTo(const QList<QSize>& sizes, std::ostream* out)
{
    *out << '[';
    for (int i = 0; i < sizes.size(); ++i) {
        if (i)
            *out << ", ";
        PrintTo(sizes[i], out);
    }
    *out << ']';
}
