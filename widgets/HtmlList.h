#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class QTextDocument;

// What a model shown by an HtmlList provides: a row's main text and an optional detail text,
// both HTML. Text that comes from outside (file names, document words) must reach them
// escaped (QString::toHtmlEscaped); only the model's own markup is markup.
class HtmlAbstractModel
{
public:
    virtual ~HtmlAbstractModel() = default;
    virtual QString itemText(const QModelIndex& index) const = 0;
    // Empty when the row has none.
    virtual QString itemDetail(const QModelIndex& index) const = 0;
    // The main text, then two spaces and the detail when there is one.
    QString fullText(const QModelIndex& index) const;
};

// The base of every model an HtmlList shows.
class HtmlListModel : public QAbstractListModel, public HtmlAbstractModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
};

// Paints a row's HTML through one shared text document, with the detail text dimmed and in
// italics at the right end of the row.
class HtmlDelegate : public QStyledItemDelegate
{
public:
    explicit HtmlDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QTextDocument* document() const { return m_document; }

    // When false, the focus frame of the current row is not drawn.
    bool keepFocusFrame = false;

private:
    void itemRects(const QStyleOptionViewItem& opt, const QStyle* style, QRect& textRect, QRect& iconRect) const;

    QTextDocument* m_document;
    int m_screenWidth;
};

// A list of HTML rows, sized to its widest row and to at most eight rows.
class HtmlList : public QListView
{
    Q_OBJECT
public:
    explicit HtmlList(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Only an HtmlListModel is taken; any other model is ignored.
    void setModel(QAbstractItemModel* model) override;
    int sizeHintForColumn(int column) const override;

    HtmlDelegate* htmlDelegate() const { return m_delegate; }

private:
    HtmlDelegate* m_delegate;
};
