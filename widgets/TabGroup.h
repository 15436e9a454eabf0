#pragma once
#include <QFrame>
#include <QTabBar>

class QHBoxLayout;
class QIcon;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class TabBar;

// A tab strip with a page stack kept in step with its tabs, optional corner buttons, its own
// scroll buttons, per-tab state buttons that close the tab, and switching to the tab under a
// resting mouse. The owner places the page stack where the pages belong.
class TabGroup : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(TabPosition tabPosition READ tabPosition WRITE setTabPosition)
    Q_PROPERTY(TabShape tabShape READ tabShape WRITE setTabShape)
public:
    enum TabPosition { North = 0, South = 1, West = 2, East = 3 };
    Q_ENUM(TabPosition)
    enum TabShape { Rounded = 0, Triangular = 1 };
    Q_ENUM(TabShape)

    explicit TabGroup(QWidget* parent = nullptr);

    // Inserts page and its tab at index (outside the range appends); the real index, or -1
    // without a page.
    int insertTab(int index, QWidget* page, const QString& label, const QIcon& icon, const QString& toolTip);
    // A configured insertion position ("First", "Last", "Before", "After" or a number) as an
    // index for insertTab.
    int insertIndex(const QString& position) const;

    TabPosition tabPosition() const { return m_tabPosition; }
    void setTabPosition(TabPosition position);
    TabShape tabShape() const { return m_tabShape; }
    void setTabShape(TabShape shape);
    void updateTabShape();

    // The corner button "CloseButton", "ConfigButton", "TabAddButton" or "TabListButton";
    // null for any other name.
    QToolButton* addButton(const char* name);
    // Runs menu below the corner button of that name.
    void execButtonMenu(const QString& name, QMenu* menu);
    // Shows state on the tab's state button (creating it); an empty state removes the button.
    void setTabState(int index, const QString& state);
    // The state shown by the tab's state button; empty when it has none.
    QString tabState(int index) const;
    void enableHoverSwitch();
    void setOwnScrollButtons(bool on);

    TabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* stackedWidget() const { return m_stack; }

signals:
    void tabChanged(int index);
    void tabActivated(int index);
    void tabCloseRequested(int index);
    void tabAddRequested();
    void tabListRequested();
    void closeRequested();
    void configRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    virtual void tabInserted(int index);
    virtual void tabRemoved(int index);

private:
    QToolButton* makeToolButton(const QString& name, const QString& label, const QString& iconName);
    QToolButton* stateButton(int index) const;
    void syncCloseButtonSide();
    void checkOverflow();
    void updateScrollButtons();
    void hoverSwitch();
    int hitTest(const QPoint& pos) const;

    bool m_heightFixed = false;
    QTabBar::ButtonPosition m_closeSide = QTabBar::RightSide;
    int m_hoverIndex = -1;
    QTimer* m_hoverTimer = nullptr;
    TabPosition m_tabPosition = North;
    TabShape m_tabShape = Rounded;
    TabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    bool m_ownScrollButtons = false;
    bool m_overflow = false;
    QToolButton* m_scrollLeft = nullptr;
    QToolButton* m_scrollRight = nullptr;
    QToolButton* m_builtinLeft = nullptr;
    QToolButton* m_builtinRight = nullptr;
    QHBoxLayout* m_layout = nullptr;
};
