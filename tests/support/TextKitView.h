#pragma once
// A real text widget that is also a kit view, registered as the view type "Editor": it shows
// the file of its address, read at once. Tests that open files from panes and scripts use it
// where the program's editor view would stand.

#include "kit/KitFactories.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "view/TextView.h"

#include <QFile>
#include <QFileInfo>

class TextKitView : public TextView, public KitView
{
public:
    explicit TextKitView(QWidget* parent) : TextView(parent) { setObjectName(QStringLiteral("EditorView")); }

    bool load(const QString& url) override
    {
        QFile file(url);
        if (!url.isEmpty() && file.open(QIODevice::ReadOnly))
            forceAppendText(0, file.readAll());
        setLoaded(true);
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap& message) override { return TextView::createMessageBar(message); }
};

inline void registerTextKitView()
{
    registerKitView(QStringLiteral("Editor"),
                    [](const QString&, KitWindow* window) -> KitView* { return new TextKitView(window); });
}
