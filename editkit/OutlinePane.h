#pragma once
// The pane that shows the outline of the window's current text view (functions, sections and
// the like, as the document's language finds them), with a filter edit in its header. It follows
// the current view, selects the item at the caret when the view asks for it, and moves the caret
// to an item the user clicks or activates. GUI thread only.

#include "editor/EngineTypes.h"
#include "kit/KitPane.h"

#include <QModelIndex>
#include <QPointer>

class KitView;
class KitWindow;
class OutlineTree;
class QLabel;
class TextView;

class OutlinePane : public KitPane
{
    Q_OBJECT
public:
    explicit OutlinePane(KitWindow* window);
    ~OutlinePane() override;

    void setupUi() override;
    QList<QWidget*> focusChain() const override;
    int preferredDockArea() const override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state) override;

    OutlineTree* tree() const { return m_tree; }
    QLabel* placeholder() const { return m_placeholder; }
    // The view whose outline is shown; null when none.
    KitView* currentView() const { return m_viewWidget ? m_view : nullptr; }

public slots:
    // Follows the window's current view.
    void UpdateKitView();
    // Shows the tree when it has a model, else the placeholder.
    void TryShowOutlineTree();

protected:
    // Tabbing into a tree without a current item makes the first row current.
    bool focusNextPrevChild(bool next) override;

private:
    TextView* textView() const;
    void reloadModel();
    void highlightCaretItem();
    void activateItem(const QModelIndex& index, bool focus);
    void selectShownItem(const QModelIndex& index);

    QPointer<KitWindow> m_window;
    KitView* m_view = nullptr;
    // Tells whether m_view still exists.
    QPointer<QWidget> m_viewWidget;
    OutlineTree* m_tree = nullptr;
    // Held while shown: the view hands out a new model after each analysis.
    OutlineModelRef m_model;
    QLabel* m_placeholder = nullptr;
    // Set while the pane itself changes the tree's current item.
    bool m_suppressClick = false;
    // Set when the pane moved the caret: the view's next highlight request is its echo.
    bool m_suppressHighlight = false;
};

// Makes "OutlinePane" a pane of editor kit windows, known to scripts.
void registerOutlinePane();
