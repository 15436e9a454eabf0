/*
 * Finds a widget's ViewHost side by a run-time cross-cast, without searching its parents.
 */
#include "widgets/ViewHost.h"

#include <QWidget>

ViewHost* ViewHost::of(QWidget* widget)
{
    return dynamic_cast<ViewHost*>(widget);
}
