#pragma once
#include "kit/KitView.h"

#include <QVariant>
#include <QWidget>

// A view as the window's script-facing methods hand it out: its widget, so that scripts reach
// the view's own methods; invalid for null.
inline QVariant kitViewAsVariant(KitView* view)
{
    QWidget* widget = view ? view->viewWidget() : nullptr;
    return widget ? QVariant::fromValue(static_cast<QObject*>(widget)) : QVariant();
}
