#pragma once
#include <QSplitter>

// A splitter whose panes collapse and come back by index or by a double click on a handle. A
// restored pane gets back the share of the whole it had when it was collapsed.
class Splitter : public QSplitter
{
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent = nullptr);

    // The pane that stays: panes up to it collapse toward the start, later ones toward the end.
    void setMainIndex(int index) { m_mainIndex = index; }
    int mainIndex() const { return m_mainIndex; }

    bool isIndexVisible(int index) const;
    void setIndexVisible(int index, bool visible);
    void showIndex(int index);
    void hideIndex(int index);

signals:
    // Both come before the sizes change.
    void showIndexRequested(int index);
    void hideIndexRequested(int index);

protected:
    QSplitterHandle* createHandle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int handleIndexFor(int pane) const { return pane <= m_mainIndex ? pane + 1 : pane; }
    // Moves handle to a position counted in pane sizes, adding the handles before it.
    void moveHandle(int position, int handle);

    int m_mainIndex = 0;
};
