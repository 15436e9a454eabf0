/*
 * Backs the completion popup with a model over one shared completion list and a tool-tip window
 * that shows it without taking focus. Setting a list also hands its prefix to the fuzzy matcher,
 * which marks the matches when a row's HTML is asked for. The window estimates its width from the
 * entries' plain text, makes the best-scoring row current, and works out its size from the room
 * around the caret. A double click makes its row current and then has the engine accept the
 * completion.
 */
#include "editor/CompleteList.h"

#include "theme/ThemeIcons.h"
#include "document/CompletionList.h"
#include "editor/EngineBase.h"
#include "regex/FuzzyMatcher.h"
#include "widgets/ItemRoles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>

#include <cmath>

namespace {

// Longer entries are cut here for the current-text answer.
constexpr int RowTextLimit = 100;

} // namespace

CompleteModel::CompleteModel(QObject* parent)
    : HtmlListModel(parent), m_matcher(std::make_unique<FuzzyMatcher>(FuzzyMatcher::Completion))
{
}

// Defined here because the header only forward-declares FuzzyMatcher, and the unique_ptr needs the
// complete type to delete it.
CompleteModel::~CompleteModel() = default;

void CompleteModel::setCompletionList(std::shared_ptr<CompletionList> list)
{
    beginResetModel();
    m_list = std::move(list);
    // The pattern changes inside the reset, so views that read the rows again afterwards already
    // get highlights for the new prefix.
    m_matcher->setPattern(m_list ? m_list->prefix.toStdString() : std::string());
    endResetModel();
}

int CompleteModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid() || !m_list)
        return 0;
    return int(m_list->items.size());
}

QVariant CompleteModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QVariant();
    const CompletionItem& item = m_list->items[size_t(index.row())];
    if (role == TitleRole)
        return item.text;
    if (role == Qt::DecorationRole) {
        // The snippet icon wins over an icon the item names itself; an item with neither gets no
        // decoration.
        if (item.isSnippet())
            return iconByName(QStringLiteral("velm::snippet"));
        if (!item.icon.isEmpty())
            return iconByName(QString::fromUtf8(item.icon));
    }
    return QVariant();
}

void CompleteModel::setElideMetrics(int screenWidth, const QFont& font)
{
    m_screenWidth = screenWidth;
    QFont elideFont = font;
    elideFont.setBold(true);
    elideFont.setItalic(true);
    m_metrics = std::make_unique<QFontMetrics>(elideFont);
}

// Fills in only what is still lacking, a positive screen width or the metrics, and keeps it for
// later calls. Those values stay until setElideMetrics replaces them.
void CompleteModel::measure() const
{
    if (m_metrics && m_screenWidth > 0)
        return;
    const QWidget* view = qobject_cast<const QWidget*>(QObject::parent());
    const QScreen* screen = view ? view->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (m_screenWidth <= 0 && screen)
        m_screenWidth = screen->availableGeometry().width();
    if (!m_metrics) {
        QFont font = view ? view->font() : QApplication::font();
        font.setBold(true);
        font.setItalic(true);
        m_metrics = std::make_unique<QFontMetrics>(font);
    }
}

QString CompleteModel::elided(const QString& text, double fraction, Qt::TextElideMode mode) const
{
    measure();
    // With a screen 1920 pixels wide and a fraction of 0.5 the limit is 960; at an average width
    // of 8 pixels, texts of up to 120 characters come back whole.
    const int limit = int(m_screenWidth * fraction);
    // The average width decides, so that a short text is never cut for a few wide letters.
    if (limit >= text.size() * m_metrics->averageCharWidth())
        return text;
    return m_metrics->elidedText(text, mode, limit);
}

QString CompleteModel::htmlText(int row) const
{
    if (!m_list || row < 0 || size_t(row) >= m_list->items.size())
        return QString();
    return elided(m_list->items[size_t(row)].text.simplified(), 0.5, Qt::ElideMiddle);
}

QString CompleteModel::htmlDetail(int row) const
{
    if (!m_list || row < 0 || size_t(row) >= m_list->items.size())
        return QString();
    const QString detail = QString::fromUtf8(m_list->items[size_t(row)].detail).simplified();
    // Escaping comes after eliding, so the cut is measured on the characters shown and can't split
    // an entity such as &amp;.
    return elided(detail, 0.3, Qt::ElideRight).toHtmlEscaped();
}

QString CompleteModel::itemText(const QModelIndex& index) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QString();
    return m_matcher->highlight(htmlText(index.row()), QColor(), QColor());
}

QString CompleteModel::itemDetail(const QModelIndex& index) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QString();
    return htmlDetail(index.row());
}

QString CompleteModel::rowText(int row) const
{
    if (!m_list || row < 0 || size_t(row) >= m_list->items.size())
        return QString();
    QString text = m_list->items[size_t(row)].text.simplified();
    // A text of 150 characters becomes its first 99 and an ellipsis, so the result never exceeds
    // the limit of 100.
    if (text.size() > RowTextLimit)
        text = text.left(RowTextLimit - 1) + QChar(0x2026);
    return text;
}

CompleteList::CompleteList(QWidget* parent, EngineBase* engine)
    : HtmlList(parent), m_engine(engine), m_model(new CompleteModel(this))
{
    // A tool-tip window over the view: the window manager neither decorates nor focuses it.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    htmlDelegate()->keepFocusFrame = false;
    setModel(m_model);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // AcceptCompletion is given no row, so the clicked one is made current first.
        setCurrentIndex(index);
        m_engine->AcceptCompletion();
    });
}

int CompleteList::widestRow() const
{
    // Rows are measured from their plain text in bold (the most a highlighted row can take):
    // laying out every row's HTML would cost far more than a keystroke may with long lists.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    // Each Latin-1 width is measured once and then looked up per character. Any other character
    // counts as the font's widest, so the estimate errs towards too wide.
    qreal latin1[256];
    for (int c = 0; c < 256; ++c)
        latin1[c] = metrics.horizontalAdvance(QChar(c));
    const qreal other = metrics.maxWidth();
    const qreal gap = 2 * latin1[int(' ')];
    auto advance = [&](const QString& text) {
        qreal width = 0;
        for (const QChar ch : text)
            width += ch.unicode() < 256 ? latin1[ch.unicode()] : other;
        return width;
    };
    qreal widest = 0;
    // Rows with an icon are tracked apart, as only they need the icon's room; -1 means there are
    // none. With 210 for a plain row, 200 for one with an icon and 20 for the icon, the result is
    // 220.
    qreal widestAfterIcon = -1;
    const std::shared_ptr<CompletionList>& list = m_model->completionList();
    if (list) {
        for (const CompletionItem& item : list->items) {
            qreal width = advance(item.text);
            if (!item.detail.isEmpty())
                width += gap + advance(QString::fromUtf8(item.detail));
            widest = std::max(widest, width);
            if (item.isSnippet() || !item.icon.isEmpty())
                widestAfterIcon = std::max(widestAfterIcon, width);
        }
    }
    const int margins = int(2 * htmlDelegate()->document()->documentMargin())
        + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // A row with an icon starts its text after it.
    if (widestAfterIcon >= 0)
        widest = std::max(widest, widestAfterIcon + iconRoom());
    return int(std::ceil(widest)) + margins + int(gap);
}

// Asks the style for the text rectangle of the same row without and with a decoration; the
// difference of the left edges is the icon's room. The rectangle is 4096 pixels wide so that the
// text isn't squeezed.
int CompleteList::iconRoom() const
{
    QStyleOptionViewItem option = viewOptions();
    option.rect = QRect(0, 0, 1 << 12, std::max(option.decorationSize.height(), fontMetrics().height()));
    option.text = QStringLiteral("x");
    option.features = QStyleOptionViewItem::HasDisplay;
    const int plain = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this).left();
    option.features |= QStyleOptionViewItem::HasDecoration;
    const int withIcon = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this).left();
    return std::max(0, withIcon - plain);
}

QSize CompleteList::desiredSize() const
{
    const int count = m_model->rowCount();
    // An empty list still takes the height of one row.
    const int rows = std::max(1, std::min(count, m_maxVisibleRows));
    const int frame = 2 * frameWidth();
    int width = widestRow() + frame;
    if (count > m_maxVisibleRows)
        width += verticalScrollBar()->sizeHint().width();
    // Every row is taken to be as tall as the first, which avoids laying out the others.
    int height = rows * std::max(1, sizeHintForRow(0)) + frame;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        width = std::min(width, area.width());
        height = std::min(height, area.height());
    }
    return QSize(width, height);
}

int CompleteList::sizeHintForColumn(int column) const { return column == 0 ? widestRow() : 0; }

int CompleteList::caretInset() const { return frameWidth() + int(2 * displayScaleFactor()); }

// Calls the key handler directly, because the popup refuses focus and so isn't sent typed keys by
// the window system.
void CompleteList::sendKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    keyPressEvent(&press);
}

void CompleteList::selectBestRow()
{
    const std::shared_ptr<CompletionList>& list = m_model->completionList();
    int best = -1;
    uint32_t bestScore = 0;
    if (list) {
        for (size_t i = 0; i < list->items.size(); ++i) {
            // The strict comparison keeps the first of equal scores and passes over zeros: scores
            // 0, 5, 5 choose row 1.
            if (list->items[i].score() > bestScore) {
                bestScore = list->items[i].score();
                best = int(i);
            }
        }
    }
    if (best < 0) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(m_model->index(best, 0));
    scrollTo(currentIndex());
}

void CompleteList::selectBestItem()
{
    selectBestRow();
    const std::shared_ptr<CompletionList>& list = m_model->completionList();
    const int best = currentIndex().row();
    if (!list || best < 0)
        return;
    double ratio = 0;
    const uint32_t bestScore = list->items[size_t(best)].score();
    if (best > 0 && bestScore > 0) {
        uint32_t above = 0;
        // Looks at up to three rows above the best. They all score less than it, since
        // selectBestRow takes the first highest, so the ratio stays below 1. With a best of 100 at
        // row 5 and 85 at row 3 it is 0.85, and the row is centred.
        for (int row = std::max(0, best - 3); row < best; ++row)
            above = std::max(above, list->items[size_t(row)].score());
        ratio = double(above) / bestScore;
    }
    scrollTo(currentIndex(), ratio > 0.8 ? QAbstractItemView::PositionAtCenter : QAbstractItemView::PositionAtTop);
}

// Rows below the caret's line are preferred. With 10 entries, rows and lines of 20 pixels, the
// caret at 700 of 768 and a maximum of 7, two rows fit below and ten above, so the space above is
// used and the answer is 7. From four rows below upwards, the space above no longer matters.
int CompleteList::popupRows(int count, int rowHeight, int caretY, int availableHeight, int lineHeight, int maxRows)
{
    rowHeight = std::max(1, rowHeight);
    const int above = std::min(caretY / rowHeight, count);
    const int below = std::max(0, std::min((availableHeight - lineHeight - caretY) / rowHeight, count));
    int rows = below;
    if (below < above && below < 4)
        rows = above;
    rows = std::min(rows, maxRows);
    return std::max(rows, 1);
}

QRect CompleteList::popupSize(QPoint caret) const
{
    const int count = m_model->rowCount();
    const int rowHeight = std::max(1, sizeHintForRow(0));
    const QScreen* screen = QGuiApplication::screenAt(caret);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int lineHeight = m_engine ? int(m_engine->LineHeight()) : rowHeight;
    const int rows = popupRows(count, rowHeight, caret.y(), area.bottom() - area.top() + 1, lineHeight,
                               m_maxVisibleRows);
    const int frame = 2 * frameWidth();
    int width = sizeHintForColumn(0) + frame;
    // Rows can be hidden by lack of room as well as by the maximum, so the scroll bar gets its
    // width whenever some entries don't fit.
    if (rows < count)
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(0, 0, width, rows * rowHeight + frame);
}

QStyleOptionViewItem CompleteList::viewOptions() const
{
    QStyleOptionViewItem options = HtmlList::viewOptions();
    // The popup never becomes the active window, so without this flag the style could draw the
    // current row in its inactive colours.
    options.state |= QStyle::State_Active;
    options.showDecorationSelected = true;
    return options;
}
