/*
 * Draws list rows as HTML and finds the size a list needs to show them. The delegate lays out text
 * in a single QTextDocument that painting, size hints and the list's column width all refill, so
 * nothing read from it holds across calls. Details come from the model through HtmlAbstractModel;
 * for a model without that interface the delegate uses just the text the style option carries.
 * Widths are measured in bold because selected rows are painted in bold.
 */
#include "widgets/HtmlList.h"

#include "theme/ThemeIcons.h"
#include "widgets/ItemRoles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

namespace {

// HtmlAbstractModel is not a QObject but a second base beside the item model, so a dynamic cast
// has to cross over to it. The result is null for an index without a model or a model without the
// interface.
const HtmlAbstractModel* htmlModel(const QModelIndex& index)
{
    return dynamic_cast<const HtmlAbstractModel*>(index.model());
}

// The key under which the Vista style is known; the application's "Style" property may hold it.
bool applicationStyleIsVista()
{
    const QString style = qApp->property("Style").toString();
    // A property that was never set reads as an empty string and counts as not Vista.
    return !style.isEmpty() && style.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString HtmlAbstractModel::fullText(const QModelIndex& index) const
{
    const QString detail = itemDetail(index);
    const QString text = itemText(index);
    return detail.isEmpty() ? text : text + QLatin1String("  ") + detail;
}

// The screen width is read once, as the reach of the selection band in paint() when the parent is
// not a scroll area. Without a primary screen it is 0.
HtmlDelegate::HtmlDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_document(new QTextDocument(this))
    , m_screenWidth(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 0)
{
    // The document is refilled for each row and never edited by a user, so an undo history would
    // be wasted work.
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(dpiScaled(2));
    QTextOption option = m_document->defaultTextOption();
    // A row is one line high: text that is too long has to run on to the right rather than wrap to
    // a second line.
    option.setWrapMode(QTextOption::NoWrap);
    m_document->setDefaultTextOption(option);
}

void HtmlDelegate::itemRects(const QStyleOptionViewItem& opt, const QStyle* style, QRect& textRect, QRect& iconRect) const
{
    textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
    if (iconRect.isValid() && opt.decorationSize.width() >= 1 && opt.decorationSize.height() >= 1
        && opt.decorationPosition == QStyleOptionViewItem::Right) {
        // The icon gets a square as wide as the row is high. With a row from x 0 to 199, 20 high,
        // and a margin of 2, the icon spans x 183 to 202 and the text ends at 180.
        const int m = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget);
        const int h = opt.rect.height();
        iconRect = QRect(QPoint(opt.rect.right() - h + m + 2, opt.rect.top()), QPoint(opt.rect.right() + m + 1, opt.rect.bottom()));
        textRect.setRight(opt.rect.width() - h);
    } else {
        // The style fits the text place to the plain text; the HTML and its detail may use
        // the rest of the row.
        textRect.setRight(std::max(textRect.right(), opt.rect.right()));
    }
}

// The style draws the bare row first, then come the icon, the main text and the detail, so the
// text lies over the selection band. The main text is the one initStyleOption() took from the
// model's display data; itemText() is not asked here.
void HtmlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!keepFocusFrame)
        opt.state &= ~QStyle::State_HasFocus;
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // The text and icon places are those of the full item, before the style draws it bare.
    QRect textRect;
    QRect iconRect;
    itemRects(opt, style, textRect, iconRect);
    // Text and icon are taken out of the option before the style sees it, or it would draw the raw
    // markup as plain text under the laid-out document.
    QString text = std::move(opt.text);
    opt.text = QString();
    const QIcon icon = opt.icon;
    opt.icon = QIcon();

    // The selection band also covers the part of the row scrolled out to the left.
    const int left = opt.rect.left();
    // Just the first cell of a row is widened, as a later cell would paint over its neighbours on
    // the left. With the list scrolled by 40 pixels the band starts at -40.
    if (opt.viewItemPosition == QStyleOptionViewItem::OnlyOne || opt.viewItemPosition == QStyleOptionViewItem::Beginning) {
        const QAbstractScrollArea* area = qobject_cast<const QAbstractScrollArea*>(parent());
        opt.rect.setLeft(area ? -area->horizontalScrollBar()->value() : -m_screenWidth);
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    opt.rect.setLeft(left);

    painter->save();
    if (!icon.isNull())
        icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected) {
        const QPalette::ColorGroup group =
            (!(opt.state & QStyle::State_Active) || applicationStyleIsVista()) ? QPalette::Inactive : QPalette::Active;
        context.palette.setColor(QPalette::Text, opt.palette.color(group, QPalette::HighlightedText));
        text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    }
    auto drawDocument = [&](const QSize& size, const QPoint& at) {
        // The pixmap cuts the document off at the given size. It is at least 1 by 1, since a
        // painter cannot begin on an empty pixmap.
        QPixmap pixmap(size.expandedTo(QSize(1, 1)));
        pixmap.fill(Qt::transparent);
        QPainter documentPainter(&pixmap);
        m_document->documentLayout()->draw(&documentPainter, context);
        documentPainter.end();
        painter->drawPixmap(at, pixmap);
    };
    m_document->setDefaultFont(opt.font);
    m_document->setHtml(text);
    m_document->setTextWidth(textRect.width());
    drawDocument(m_document->size().toSize(), textRect.topLeft());

    if (const HtmlAbstractModel* model = htmlModel(index)) {
        const QString detail = model->itemDetail(index);
        if (!detail.isEmpty()) {
            // Read now, because the next line replaces the main text in the shared document.
            const qreal mainWidth = m_document->idealWidth();
            m_document->setHtml(QStringLiteral("<i>") + detail + QStringLiteral("</i>"));
            // A text width of -1 removes the limit set for the main text, so idealWidth() gives
            // the detail's natural width.
            m_document->setTextWidth(-1);
            // The detail is right-aligned but keeps two spaces clear of the main text. With the
            // text place ending at 300, a detail 80 wide and spaces of 4, a main text of 150 gives
            // x = max(220, 158) = 220 and a width of 81. A main text of 310 gives x = 318 and a
            // width of -17, so no detail is drawn.
            const int x = std::max(static_cast<int>(textRect.right() - m_document->idealWidth()),
                                   static_cast<int>(mainWidth + 2 * opt.fontMetrics.horizontalAdvance(QLatin1Char(' '))));
            const int detailWidth = textRect.right() - x + 1;
            m_document->setTextWidth(std::max(0, detailWidth));
            context.palette.setColor(QPalette::Text, selected ? opt.palette.color(QPalette::Active, QPalette::HighlightedText)
                                                              : opt.palette.color(QPalette::Disabled, QPalette::Text));
            if (detailWidth > 0) // a main text that fills the row leaves no room for the detail
                drawDocument(QSize(detailWidth, textRect.height()), QPoint(x, textRect.top()));
        }
    }
    painter->restore();
}

// Measures main text and detail together in bold, the widest form paint() can give them, so that a
// row still fits once it is selected.
QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QRect textRect;
    QRect iconRect;
    itemRects(opt, style, textRect, iconRect);
    QString text = opt.text;
    if (const HtmlAbstractModel* model = htmlModel(index))
        text = model->fullText(index);
    m_document->setDefaultFont(opt.font);
    m_document->setHtml(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    m_document->setTextWidth(-1);
    // Counting from the left edge of the text place includes an icon that stands before the text.
    int width = textRect.left() + static_cast<int>(m_document->idealWidth());
    int height = static_cast<int>(m_document->size().height());
    switch (opt.decorationPosition) {
    case QStyleOptionViewItem::Right:
        // An icon on the right takes a square of the row's height, so the height is added to the
        // width.
        width += height;
        break;
    case QStyleOptionViewItem::Top:
    case QStyleOptionViewItem::Bottom:
        height += iconRect.height();
        break;
    default:
        break;
    }
    return QSize(width, height);
}

HtmlList::HtmlList(QWidget* parent)
    : QListView(parent)
    , m_delegate(new HtmlDelegate(this))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view take one row's size for all rows instead of asking the delegate about each;
    // the widest row is found separately in sizeHintForColumn().
    setUniformItemSizes(true);
    m_delegate->keepFocusFrame = true;
    setItemDelegate(m_delegate);
}

void HtmlList::setModel(QAbstractItemModel* model)
{
    // A null model is turned away too, so the list then keeps the model it has.
    if (!model || !model->metaObject()->inherits(&HtmlListModel::staticMetaObject))
        return;
    QListView::setModel(model);
}

QSize HtmlList::sizeHint() const
{
    QSize hint = QAbstractScrollArea::sizeHint();
    if (!model())
        return hint;
    // An empty list counts as one row, 5 rows stay 5, and 20 rows are cut to 8.
    const int rows = std::max(1, std::min(model()->rowCount(rootIndex()), 8));
    hint.setWidth(sizeHintForColumn(0));
    hint.setHeight((contentsMargins().bottom() + sizeHintForRow(0)) * rows);
    return hint;
}

// Finds the widest row without laying out every one: cheap estimates rule out rows that cannot
// beat the widest so far, and just the remaining ones go through the document. What the delegate
// adds around the text is measured on sample rows and added at the end.
int HtmlList::sizeHintForColumn(int column) const
{
    if (column < 0 || !model() || column >= model()->columnCount(rootIndex()))
        return QAbstractScrollArea::sizeHint().width();
    ensurePolished();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // paint() keeps two spaces between main text and detail, while HTML collapses the two in
    // fullText() to one; the gap leaves room for that.
    const int gap = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    const int maxCharWidth = std::max(1, metrics.maxWidth());
    // A bound on a row's laid-out width: the sum of each character's advance (the widest
    // character's outside Latin-1), plus the document's margins. Markup only adds to it, so a
    // row is laid out only when it could beat the widest so far.
    int widest = 0;
    const QFontMetricsF exact(bold);
    // Filled once per call, so the bound of a row costs a table lookup per character instead of a
    // font query.
    qreal latin1Advance[256];
    for (int c = 0; c < 256; ++c)
        latin1Advance[c] = exact.horizontalAdvance(QChar(c));
    const qreal margins = 2 * m_delegate->document()->documentMargin();
    auto widthBound = [&](const QString& text) {
        qreal bound = 0;
        for (const QChar ch : text)
            bound += ch.unicode() < 256 ? latin1Advance[ch.unicode()] : maxCharWidth;
        return bound + margins;
    };
    // Markup-free text lays out as its advance with runs of spaces collapsed: a tighter bound,
    // worth its cost only for rows that passed the first.
    auto couldBeWidest = [&](const QString& text) {
        // With a widest row of 100, a bound of 100.9 would truncate to 100 and win nothing, so the
        // row is skipped; 101 goes on to the second test. That one adds 0.05 so that a rounding
        // error cannot drop a row right at the limit: 100.97 becomes 101.02 and passes.
        if (widthBound(text) < widest + 1) // a truncated width must reach widest + 1 to win
            return false;
        // The HTML parser collapses inner runs of spaces other than no-break spaces, as
        // simplified() does; leading and trailing ones are left to the full layout.
        if (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&')) || text.contains(QChar(0xA0))
            || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
            return true;
        // Equal widths are common (digits share one width): only a larger truncated width wins.
        return static_cast<int>(exact.horizontalAdvance(text.simplified()) + margins + 0.05) > widest;
    };
    const HtmlAbstractModel* html = dynamic_cast<const HtmlAbstractModel*>(model());

    int widgetWidth = 0;
    int extra = 0;
    int decoExtra = 0;
    bool decorated = false;
    const int rows = model()->rowCount(rootIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        if (QWidget* widget = indexWidget(index))
            widgetWidth = std::max(widgetWidth, widget->sizeHint().width());
        const QString text = html ? html->fullText(index) : index.data(TitleRole).toString();
        int measured = 0;
        // The first row is laid out in any case, because the next step needs its measured width.
        if (row == 0 || couldBeWidest(text)) {
            QTextDocument* document = m_delegate->document();
            document->setDefaultFont(bold);
            document->setHtml(text);
            document->setTextWidth(-1);
            measured = static_cast<int>(document->idealWidth());
            widest = std::max(widest, measured);
        }
        // The delegate's full hint less the bare text width leaves what surrounds the text: a hint
        // of 130 for a text of 110 gives 20. The text width has to be read before this call, which
        // refills the shared document.
        if (row == 0)
            extra = sizeHintForIndex(index).width() - measured;
        if (!decorated && index.data(IconRole).isValid()) {
            decorated = true;
            decoExtra = sizeHintForIndex(index).width() - measured;
        }
    }
    // With 20 around the text, a gap of 8 and a widest text of 150 the column needs 178; a widget
    // set on a row wins if it asks for more.
    const int result = std::max(extra, decoExtra) + gap + widest;
    return widgetWidth >= result ? widgetWidth : result;
}
