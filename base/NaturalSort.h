#pragma once
#include <QCollator>
#include <QStringList>

// The order people read names in: case-insensitive, numbers by value ("Item 9" before
// "item 10"), by the collation of the default locale.
QCollator naturalCollator();

// Sorts in place in that order. Not stable.
void naturalSort(QStringList& list);
