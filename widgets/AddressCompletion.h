#pragma once
#include "widgets/ListModel.h"

#include <QSet>
#include <QString>
#include <QStringList>

class FuzzyMatcher;

// Roles of the address completion rows beside the shared ones.
constexpr int PathRole = ActionRole; // the location, trimmed

// Adds one completion row for location when matcher scores it: the score is weighted by the
// kind of row, file-system rows count their file name twice, and an exact match weighs 10.
void addCompletionRow(ListModelData& rows, FuzzyMatcher& matcher, const QString& location, int kind);

// The entries of a folder (native separators, without "." and ".."); empty when it cannot be
// read. Listings are cached per folder until the folder changes.
QStringList folderEntries(const QString& folder);

// Orders rows by score, keeps the best 9999, and puts all but the best nine in path order.
void orderCompletionRows(ListModelData& rows);
