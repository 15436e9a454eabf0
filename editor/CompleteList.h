#pragma once
// The completion popup: an HTML list of the entries of one completion list, with the typed
// prefix highlighted in each entry. The engine shows, places and closes it; the view extends it.

#include "widgets/HtmlList.h"

#include <memory>

class EngineBase;
class FuzzyMatcher;
struct CompletionList;

class CompleteModel : public HtmlListModel
{
    Q_OBJECT
public:
    explicit CompleteModel(QObject* parent = nullptr);
    ~CompleteModel() override;

    // Shows list (null: none), dropping the previous one; the list's prefix is highlighted.
    void setCompletionList(std::shared_ptr<CompletionList> list);
    const std::shared_ptr<CompletionList>& completionList() const { return m_list; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString itemText(const QModelIndex& index) const override;
    QString itemDetail(const QModelIndex& index) const override;
    // A row's plain text, simplified and cut to a readable length; empty outside the rows.
    QString rowText(int row) const;

private:
    std::shared_ptr<CompletionList> m_list;
    std::unique_ptr<FuzzyMatcher> m_matcher;
};

class CompleteList : public HtmlList
{
    Q_OBJECT
public:
    // parent: the view the popup belongs to (its transient parent), may be null.
    CompleteList(QWidget* parent, EngineBase* engine);

    CompleteModel* completeModel() const { return m_model; }
    int maxVisibleRows() const { return m_maxVisibleRows; }
    void setMaxVisibleRows(int rows) { m_maxVisibleRows = rows; }
    // Width of the widest row, height of the visible rows, within the available screen.
    QSize desiredSize() const;
    // Measured from the rows' plain text, never by laying out every row's HTML.
    QSize sizeHint() const override { return desiredSize(); }
    int sizeHintForColumn(int column) const override;
    // How far the text of a row starts right of the popup's edge.
    int caretInset() const;
    // Delivers Up, Down, Page Up or Page Down to the list as if typed.
    void sendKey(int key);
    // Makes the entry with the highest score current (the first of equal ones), none when every
    // score is 0.
    void selectBestRow();

private:
    int widestRow() const;

    EngineBase* m_engine;
    CompleteModel* m_model;
    int m_maxVisibleRows = 7;
};
