#pragma once
#include <Qt>

// Item roles shared by the list models, the filter proxy, the item delegates and every list
// that shows their rows. ActionRole and KindRole mean what each model makes of them.
enum ItemRole : int {
    TitleRole = Qt::DisplayRole,
    IconRole = Qt::DecorationRole,
    SubtitleRole = Qt::UserRole + 1,
    TipRole = Qt::UserRole + 2,      // text at the right end of the row (a key binding)
    CategoryRole = Qt::UserRole + 3, // text at the left of the row
    ScoreRole = Qt::UserRole + 4,    // double fuzzy score, written by the filter proxy
    ArrowRole = Qt::UserRole + 5,    // bool: the row opens a sub-list
    ActionRole = Qt::UserRole + 6,
    KindRole = Qt::UserRole + 7,
};
