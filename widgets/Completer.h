#pragma once
#include <QModelIndex>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

class ListView;

// The drop-down list under a line edit. The edit keeps the keyboard focus: the list reacts to
// the keys typed into it through its own filter on the edit, and the completer adds Escape,
// Tab and Backtab and hides itself when the edit loses the focus, moves or changes its width,
// or when the main window moves. Hiding drops the list's model.
class Completer : public QWidget
{
    Q_OBJECT
public:
    // parent is the line edit the list belongs to.
    explicit Completer(QWidget* parent);

    // Owners give it a model (ListView::setSourceModel) and attach their edit
    // (ListView::setFilterEdit) and install the completer as event filter on that edit.
    ListView* view() const { return m_view; }

    // Shows the list at a rectangle in screen coordinates (it may grow to the list's size).
    void popup(const QRect& globalRect);
    // Hides the list, unchecks the edit's completer button and drops the model.
    void hidePopup();
    // Connects the current selection model to highlighted; post it after each model change.
    void reconnectHighlighted();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void activated(const QModelIndex& index);
    void highlighted(const QModelIndex& current, const QModelIndex& previous);
    void tabPressed(const QModelIndex& index);

private:
    ListView* m_view = nullptr;
    QPointer<QWidget> m_mainWindow; // the main window holding the parent
};

// A vertical box that only ever asks for more width, never for more height.
class VBoxLayout : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};
