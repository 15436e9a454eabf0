/*
 * Compares two paths purely as cleaned text, without touching the disk.
 */
#include "platform/PathIdentity.h"

#include <QDir>

bool samePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}
