#pragma once
#include <QTabBar>

// The tab bar of a TabGroup: brings its tab layout up to date before the events and hit tests
// that read tab geometry, and announces every layout change.
class TabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);

    // Recomputes the tab geometry when it is out of date.
    void ensureTabLayout();
    // Puts widget (may be null) on side of tab index; the widget previously there is hidden.
    void placeTabButton(int index, ButtonPosition side, QWidget* widget);

signals:
    void tabLayoutChanged();

protected:
    bool event(QEvent* event) override;
    void tabLayoutChange() override;
};
