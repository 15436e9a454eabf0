#pragma once
#include <QByteArray>
#include <QList>
#include <QWidget>

class KitWindow;

// The base of every pane shown in a kit dock. A pane is made lazy by the pane factory: its
// widgets are built the first time it is shown, and state bytes given before that wait in the
// dynamic property "History".
class KitPane : public QWidget
{
    Q_OBJECT
public:
    explicit KitPane(QWidget* parent = nullptr);
    ~KitPane() override;

    bool isLazy() const { return m_lazy; }
    void setLazy(bool lazy) { m_lazy = lazy; }

    // The object name without "Pane": "Search".
    QString name() const;
    // Icon "velm::<name, first letter lower>" and the translated name as window title.
    void setupTitle();
    // The state bytes to store: the pending "History" while lazy, else saveState.
    virtual QByteArray history() const;
    // True while lazy or for empty bytes; else drops "History" and restores the state.
    virtual bool setHistory(const QByteArray& state);
    // The area the pane goes to when added without one: 0 left, 1 right, 2 bottom.
    virtual int preferredDockArea() const = 0;
    // The widgets that Tab cycles through; none here.
    virtual QList<QWidget*> focusChain() const;
    virtual bool acceptsContextMenu(QContextMenuEvent* event) const;
    // What Escape does: 0 asks to hide the pane, 1 to focus the view, 2 passes the key on.
    virtual int escapeAction() const;
    // Builds the pane's widgets (pane classes call setupLayout from here).
    virtual void setupUi() = 0;
    virtual QByteArray saveState() const = 0;
    virtual bool restoreState(const QByteArray& state) = 0;

    // The user closed the pane: its dock was closed, or it was taken out of its dock. A pane
    // that feeds on work the user could then neither see nor stop ends that work here.
    virtual void paneClosed() {}

    // Builds the lazy pane before it is first shown.
    void setVisible(bool visible) override;
    // The pane, its dock and the window section holding the dock's area are all visible.
    bool isShownInWindow() const;

signals:
    void hideRequest();
    void focusViewRequest();

protected:
    // A vertical layout whose first row holds the toolbars of the kit's toolbar tree named by
    // the pane's object name.
    void setupLayout();
    KitWindow* kitWindow() const;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildLazyPane();

    bool m_lazy = true;
};
