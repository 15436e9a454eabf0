#include "base/NaturalSort.h"

#include <algorithm>

QCollator naturalCollator()
{
    // The C locale (common in containers and services) collates by code point and ignores
    // numeric mode; names are then ordered as in English instead.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

void naturalSort(QStringList& list)
{
    std::sort(list.begin(), list.end(), naturalCollator());
}
