#pragma once
// The completion popup: an HTML list of the entries of one completion list, with the typed
// prefix highlighted in each entry. The engine shows, places and closes it; the view extends it.

#include "widgets/HtmlList.h"

#include <QFontMetrics>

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
    // The shown text with white space simplified, elided in the middle to half the screen
    // width, and the detail elided at the right to 0.3 of it (HTML-escaped).
    QString htmlText(int row) const;
    QString htmlDetail(int row) const;
    // The screen width and the font the eliding measures with (the popup's, bold italic);
    // measured from the parent on first need unless set.
    void setElideMetrics(int screenWidth, const QFont& font);

private:
    // Elides text to trunc(screen width * fraction) when its length at the average character
    // width would not fit.
    QString elided(const QString& text, double fraction, Qt::TextElideMode mode) const;
    void measure() const;

    std::shared_ptr<CompletionList> m_list;
    std::unique_ptr<FuzzyMatcher> m_matcher;
    mutable int m_screenWidth = 0;
    mutable std::unique_ptr<QFontMetrics> m_metrics;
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
    // selectBestRow, scrolling the row to the centre when one of the three rows above it scores
    // more than 0.8 of it, else to the top, so that a near-equal competitor stays visible.
    void selectBestItem();
    // The popup's size (at 0, 0) for a caret at global position caret: the rows fit below the
    // caret's line, or above it when fewer than 4 fit below and more fit above.
    QRect popupSize(QPoint caret) const;
    // How many rows the popup shows for count rows of rowHeight pixels, with the caret at
    // caretY in a screen area of availableHeight pixels and lines of lineHeight pixels.
    static int popupRows(int count, int rowHeight, int caretY, int availableHeight, int lineHeight, int maxRows);
    // The list's frame width plus twice the screen scale: item texts then line up with the
    // typed text.
    int popupMargin() const { return caretInset(); }

protected:
    // The current row is always drawn as in an active window.
    QStyleOptionViewItem viewOptions() const override;

private:
    int widestRow() const;
    // How much further right the style starts the text of a row that has an icon.
    int iconRoom() const;

    EngineBase* m_engine;
    CompleteModel* m_model;
    int m_maxVisibleRows = 7;
};
