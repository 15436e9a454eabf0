#pragma once
#include <QByteArray>
#include <QRect>
#include <QStringList>
#include <QWidget>

class KitPane;
class KitWindow;
class TabGroup;

// A tab group "PaneGroup" of kit panes in one of a kit window's dock areas. It can float as a
// window of its own, be split in two or be closed.
class KitDock : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool floating READ isFloating WRITE setFloating)
    Q_PROPERTY(bool splittable READ isSplittable)
public:
    explicit KitDock(KitWindow* window);
    ~KitDock() override;

    TabGroup* tabGroup() const { return m_tabGroup; }
    KitWindow* kitWindow() const { return m_window; }

    bool isFloating() const { return m_floating; }
    void setFloating(bool floating);
    bool isSplittable() const { return !m_floating; }
    QRect floatGeometry() const { return m_floatGeometry; }

    int count() const;
    KitPane* paneAt(int index) const;

    // Adds the pane of that name (made or found by the pane factory) as a tab; its index, -1
    // when no pane results.
    Q_INVOKABLE int addPane(const QString& name, bool active);
    Q_INVOKABLE int addPane(const QString& name) { return addPane(name, true); }
    // Adds each name, active only at activeIndex; the tab index of that pane, -1 when none.
    Q_INVOKABLE int addPanes(const QStringList& names, int activeIndex);
    Q_INVOKABLE int addPanes(const QStringList& names) { return addPanes(names, -1); }
    // Takes the pane out of the dock (closing it); the pane stays a child of the window.
    Q_INVOKABLE void removePane(const QString& name);
    Q_INVOKABLE void removePane(int index);
    Q_INVOKABLE void togglePane(const QString& name);
    Q_INVOKABLE int indexOf(const QString& name) const;
    // A new dock right after this one in its area; null while floating.
    Q_INVOKABLE KitDock* split();
    // Closes its panes and deletes the dock, or hides its area when it is the area's only dock.
    Q_INVOKABLE void closeDock();

    // The dock record: current, count, then per pane its object name and state bytes.
    QByteArray saveState() const;

signals:
    void floated(bool floating);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paneTabChanged(int index);
    void showPaneMenu();

    KitWindow* m_window = nullptr;
    TabGroup* m_tabGroup = nullptr;
    bool m_floating = false;
    QRect m_floatGeometry;
    int m_dockArea = -1;
    int m_dockIndex = -1;
};

// The nearest dock among object and its ancestors; null when none.
KitDock* findKitDock(QObject* object);
