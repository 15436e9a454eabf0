#pragma once
#include <QStringList>

// Sorts in place the way people read names: case-insensitive, numbers by value ("Item 9"
// before "item 10"), by the collation of the default locale. Not stable.
void naturalSort(QStringList& list);
