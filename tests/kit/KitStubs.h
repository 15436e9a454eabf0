#pragma once
// Test doubles registered with the kit factories: a view type "Editor" (and "::" addresses) and
// the panes "SearchPane", "ProbePane", "OutputPane" and the editor-only "SideProbePane".

#include "kit/KitFactories.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "widgets/MessageBar.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

class StubView : public QPlainTextEdit, public KitView
{
public:
    explicit StubView(QWidget* parent) : QPlainTextEdit(parent) { setObjectName(QStringLiteral("EditorView")); }

    bool load(const QString& url) override
    {
        ++loads;
        loadedUrls.append(url);
        setLoaded(true);
        return true;
    }
    bool maybeSave() override
    {
        ++saveQuestions;
        return saveAnswer;
    }
    QByteArray saveState() const override { return ownState; }
    bool restoreState(const QByteArray& state, bool) override
    {
        restored.append(state);
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap& message) override
    {
        auto* bar = new MessageBar;
        bar->setParent(this);
        bar->showMessage(message);
        return bar;
    }

    int loads = 0;
    int saveQuestions = 0;
    bool saveAnswer = true;
    QStringList loadedUrls;
    QByteArray ownState;
    QList<QByteArray> restored;
};

class StubPane : public KitPane
{
public:
    StubPane(QWidget* parent, int area) : KitPane(parent), m_area(area) {}

    int preferredDockArea() const override { return m_area; }
    void setupUi() override { ++builds; }
    QByteArray saveState() const override { return ownState; }
    bool restoreState(const QByteArray& state) override
    {
        restored.append(state);
        ownState = state;
        return true;
    }

    int builds = 0;
    QByteArray ownState;
    QList<QByteArray> restored;

private:
    int m_area;
};

inline void registerKitStubs()
{
    // Scripts get a view as a pointer of its nearest registered class, here the text edit.
    qRegisterMetaType<QPlainTextEdit*>("QPlainTextEdit*");
    registerKitView(QStringLiteral("Editor"), [](const QString&, KitWindow* window) -> KitView* {
        return new StubView(window);
    });
    registerKitView(QStringLiteral("::"), [](const QString&, KitWindow* window) -> KitView* {
        auto* view = new StubView(window);
        view->setObjectName(QStringLiteral("GrepView"));
        return view;
    });
    registerKitPane(QStringLiteral("SearchPane"), [](KitWindow* window) -> KitPane* { return new StubPane(window, 2); });
    // A bottom pane of no special meaning: an editor kit shows its search pane outside the docks.
    registerKitPane(QStringLiteral("ProbePane"), [](KitWindow* window) -> KitPane* { return new StubPane(window, 2); });
    registerKitPane(QStringLiteral("OutputPane"), [](KitWindow* window) -> KitPane* { return new StubPane(window, 2); });
    // An editor-only right pane of no special meaning: an editor kit shows its outline pane at
    // its first start, so the kit tests leave that name to it.
    registerKitPane(QStringLiteral("SideProbePane"), [](KitWindow* window) -> KitPane* { return new StubPane(window, 1); },
                    QStringLiteral("Editor"));
}

inline StubView* stubOf(KitView* view)
{
    return dynamic_cast<StubView*>(view);
}
