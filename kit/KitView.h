#pragma once
// What every view shown as a tab of a kit group is besides its widget class: a second base of
// the view widget. The kit window and its groups use views through it without knowing their
// classes. Views of one document share one SharedConfig ("Url", "State", "Loaded"); the view
// stays registered on it exactly once. GUI thread only.

#include "services/SharedConfig.h"
#include "widgets/ViewHost.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class CKitConfig;
class KitGroup;
class KitWindow;
class MessageBar;
class QContextMenuEvent;
class QWidget;

class KitView : public SharedConfigHandler, public ViewHost
{
public:
    // Starts lazy, sharing allowed, on a configuration of its own with "State" "Normal".
    KitView();
    ~KitView() override;
    KitView(const KitView&) = delete;
    KitView& operator=(const KitView&) = delete;

    // The common handling of "State", "Url" and "Loaded"; view classes call it first.
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override;

    // The view kind ("Editor"): the widget's object name without "View".
    virtual QString typeName() const;
    // True when the view may show another address instead: no "Url".
    virtual bool isBlank() const;
    // Loads a lazy view whose "Url" is set: shares the document of a loaded view of the same
    // file in the window when sharing is allowed, else loads the address.
    virtual void ensureLoaded();
    // Loads a lazy view whose "Url" is set without trying to share.
    virtual void loadPending();
    // True when lazy or forced, else what maybeSave answers.
    virtual bool canClose(bool force);
    // The state bytes to store: the pending "History" while lazy, else saveState.
    virtual QByteArray history() const;
    // While lazy: true, nothing else. Otherwise drops the pending "History" and restores state.
    virtual bool setHistory(const QByteArray& state, bool force);
    // Shows the content of url; the base shows nothing and answers false.
    virtual bool load(const QString& url);
    // Sets "Url" and tells whether the address can be opened; the base accepts every address.
    virtual bool bindUrl(const QString& url);
    // Attaches to the document of other (a split view); the base shares its configuration.
    virtual void shareWith(KitView* other);
    // The configuration of the view's kit: its window's.
    virtual CKitConfig* kitConfig() const;
    // The tab text: the file name of the window file path.
    virtual QString title() const;
    // Refreshes the window file path after "Url" changed.
    virtual void updateTitle();
    // A new widget describing the view for the address bar's property button.
    virtual QWidget* createPropertiesWidget();
    // Brings the view to its empty state before loading.
    virtual void reset();
    // Asks to save unsaved changes; false cancels a close.
    virtual bool maybeSave();
    // The view's own state bytes and their restoring; an empty array is accepted and ignored.
    virtual QByteArray saveState() const;
    virtual bool restoreState(const QByteArray& state, bool force);
    // Makes and shows a new bar for the map above the view's content.
    virtual MessageBar* createMessageBar(const QVariantMap& message) = 0;
    // Announces that the content is in place (the view's ready signal).
    virtual void emitReady();

    // The view widget this interface belongs to.
    QWidget* viewWidget() const;
    // True when the application's focus widget is the view widget or lies inside it.
    bool containsFocusWidget() const;
    // True when the view is the current view of its group.
    virtual bool isCurrentView() const;
    // The kit group that holds the view's widget, and the kit window above it; null when none.
    KitGroup* group() const;
    KitWindow* kitWindow() const;

    QString url() const;
    void setUrl(const QString& url);
    QString state() const;
    void setState(const QString& state);
    // What the view's tab shows: the state, and "Changed Error" for changes not yet saved of a
    // file that cannot be read (vanished): the tab keeps both marks.
    QString tabState() const;
    // Shows tabState on the view's tab; for a change of the modified flag that leaves the state.
    void refreshTabState();
    bool isLoaded() const;
    // Stores "Loaded"; one event-loop turn later the group refreshes its address bars and, for
    // true, the view announces that it is ready.
    void setLoaded(bool loaded);
    bool hasUrl() const;

    bool isLazy() const { return m_lazy; }
    void setLazy(bool lazy) { m_lazy = lazy; }
    bool mayShare() const { return m_mayShare; }
    void setMayShare(bool mayShare) { m_mayShare = mayShare; }

    // Takes a new configuration on which the creator has registered this view already.
    void setConfig(std::shared_ptr<SharedConfig> config);
    const std::shared_ptr<SharedConfig>& config() const { return m_config; }
    // Leaves its own configuration for other's (registered once there).
    void shareConfig(KitView* other);
    bool isShared() const;
    // The views that show the same document, this one included, in registration order.
    virtual QList<KitView*> sharedViews();

    // Makes the view current in its group and focuses it; false outside a group.
    bool activate();
    // Closes the view through its group (asking to save unless forced); false when refused.
    bool close(bool force);

    // Shows a message map ("id", "text", "level", "buttons", "userButtons") in every view of
    // the document: a bar with the map's id is updated, a view without one gets a new bar from
    // createMessageBar. Bars already closing are left alone. Answers the bars, view by view.
    QList<MessageBar*> showMessageBar(const QVariantMap& message);
    void showMessageInViews(const QVariantMap& message) override { showMessageBar(message); }
    bool isFocusedOrCurrent() const override { return containsFocusWidget() || isCurrentView(); }
    // Closes the bars of that id in every view of the document.
    void closeMessageBar(const QString& id);
    // Shows the kit's menu "View Popup" ("View Ctrl Popup" and so on for one modifier).
    void showPopupMenu(QContextMenuEvent* event);

private:
    bool m_lazy = true;
    bool m_mayShare = true;
    std::shared_ptr<SharedConfig> m_config;
};

// The view a widget is, or null.
KitView* kitViewOf(QWidget* widget);
// Whether an address names an internal view ("::Find Result").
bool isInternalViewUrl(const QString& url);
// The popup menu name for a context menu with these modifiers: prefix, one modifier word when
// exactly one of Shift, Control, Alt and Meta is held, then "Popup".
QByteArray popupMenuName(const QString& prefix, Qt::KeyboardModifiers modifiers);
