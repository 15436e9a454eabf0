#pragma once
#include "widgets/ViewGroupInterface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

class BreadCrumb;
class KitView;
class KitWindow;
class TabGroup;

// One group of views of a kit window: a tab group "ViewGroup" whose pages are views, the kit's
// toolbars with their address bars above it, kept in step with the current view.
class KitGroup : public QMainWindow, public ViewGroupInterface
{
    Q_OBJECT
    Q_INTERFACES(ViewGroupInterface)
public:
    KitGroup(KitWindow* window, bool shareViews);
    ~KitGroup() override;

    TabGroup* tabGroup() const { return m_tabGroup; }
    KitWindow* kitWindow() const;
    bool sharesViews() const { return m_shareViews; }

    QWidget* viewArea() const override;
    QString currentViewUrl(bool load) override;

    int count() const;
    KitView* viewAt(int index) const;
    int indexOf(const KitView* view) const;
    // The views in tab order whose type is typeName ignoring case (all for an empty name),
    // loaded first with load.
    QList<KitView*> views(const QString& typeName, bool load);
    // The view of the current tab (loaded first with load); null when none.
    KitView* currentView(bool load);
    // Focuses the group and its loaded current view.
    void focusCurrentView();
    // Makes tab index current and focuses its view; false outside the tabs.
    bool setCurrentTab(int index);
    // Inserts view as a tab at index (-1 appends), current with activate; -1 for null.
    int insertView(KitView* view, int index, bool activate);
    // Closes view (asking to save unless lazy or forced) after recording it in the kit's
    // "recent" history; false, with nothing recorded or emitted, when it refuses.
    bool closeView(KitView* view, bool force);
    // Moves every view of other here, keeping its current view current; that view's index.
    int takeViewsFrom(KitGroup* other);

    // The group record: current, count, then per view its url and state bytes. Untitled and
    // internal ("::") views are left out.
    QByteArray saveState() const;
    // Adds the recorded views, lazy, with their state bytes pending. opened maps urls to the
    // views that this restore made so far, so a document shown in two groups is opened once.
    // False for empty or damaged bytes (nothing added then).
    bool restoreState(const QByteArray& state, QHash<QString, KitView*>& opened);
    // Whether bytes read as a whole group record (empty bytes count as an empty record).
    static bool isValidState(const QByteArray& state);

    // Shows the current view's address in the address bars that are not being edited.
    void refreshAddressBars();
    // Sets the go/reload/stop state of every address bar's action button.
    void refreshActionButtons();

signals:
    void tabAddRequested(KitGroup* group);
    void tabCloseRequested(KitView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tabActivated(int index);
    void showTabList();
    void buildToolBars();
    void addressButtonClicked(QObject* button, int type, const QString& text);
    void addressCommitted(const QString& text);
    void updateActionButton(BreadCrumb* bar);
    QList<BreadCrumb*> addressBars() const;

    TabGroup* m_tabGroup = nullptr;
    bool m_shareViews = true;
};
