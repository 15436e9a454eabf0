#pragma once
#include <QPointer>
#include <QSize>
#include <QTabBar>
#include <QVector>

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
    // Inside a batch the widget waits and is placed when the batch ends.
    void placeTabButton(int index, ButtonPosition side, QWidget* widget);
    // The widget on side of tab index, counting one that waits for its batch to end.
    QWidget* tabButtonOrPending(int index, ButtonPosition side) const;

    // Every placement of a tab button lays out all tabs again, so placing one per tab costs
    // the square of the tab count. Between beginBatch and the matching endBatch the buttons
    // wait, and the outermost endBatch places them with the tab sizes computed once.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batchDepth > 0; }

signals:
    void tabLayoutChanged();

protected:
    bool event(QEvent* event) override;
    void tabLayoutChange() override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    // Titles elide down to this many characters and no further: when the tabs still do not fit,
    // the bar scrolls.
    static constexpr int MinimumTitleCharacters = 14;
    QSize readableMinimum(int index, QSize minimum) const;

    struct PendingButtons
    {
        QPointer<QWidget> left;
        QPointer<QWidget> right;
        bool leftSet = false;
        bool rightSet = false;
    };
    void placeNow(int index, ButtonPosition side, QWidget* widget);
    void placePending();

    int m_batchDepth = 0;
    // One entry per tab while a batch is open, kept in step with insertions, removals and moves.
    QVector<PendingButtons> m_pending;
    // Size hints remembered while the waiting buttons go in: only the tab that just got its
    // button changes size, so the others are not measured again for every placement.
    mutable bool m_rememberHints = false;
    mutable QVector<QSize> m_hints;
    mutable QVector<QSize> m_minimumHints;
};

// Opens a batch of tab-button placements on bar for the lifetime of this object.
class TabBatch
{
public:
    explicit TabBatch(TabBar* bar);
    ~TabBatch();
    TabBatch(const TabBatch&) = delete;
    TabBatch& operator=(const TabBatch&) = delete;

private:
    QPointer<TabBar> m_bar;
};
