#include "editor/CompleteList.h"

#include "app/ThemeIcons.h"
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

CompleteModel::~CompleteModel() = default;

void CompleteModel::setCompletionList(std::shared_ptr<CompletionList> list)
{
    beginResetModel();
    m_list = std::move(list);
    m_matcher->setPattern(m_list ? m_list->prefix.toStdString() : std::string());
    endResetModel();
}

int CompleteModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return int(m_list->items.size());
}

QVariant CompleteModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QVariant();
    if (role == TitleRole)
        return m_list->items[size_t(index.row())].text;
    return QVariant();
}

QString CompleteModel::itemText(const QModelIndex& index) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QString();
    return m_matcher->highlight(m_list->items[size_t(index.row())].text, QColor(), QColor());
}

QString CompleteModel::itemDetail(const QModelIndex& index) const
{
    if (!index.isValid() || !m_list || size_t(index.row()) >= m_list->items.size())
        return QString();
    return QString::fromUtf8(m_list->items[size_t(index.row())].detail).toHtmlEscaped();
}

QString CompleteModel::rowText(int row) const
{
    if (!m_list || row < 0 || size_t(row) >= m_list->items.size())
        return QString();
    QString text = m_list->items[size_t(row)].text.simplified();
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
    const std::shared_ptr<CompletionList>& list = m_model->completionList();
    if (list) {
        for (const CompletionItem& item : list->items) {
            qreal width = advance(item.text);
            if (!item.detail.isEmpty())
                width += gap + advance(QString::fromUtf8(item.detail));
            widest = std::max(widest, width);
        }
    }
    const int margins = int(2 * htmlDelegate()->document()->documentMargin())
        + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return int(std::ceil(widest)) + margins + int(gap);
}

QSize CompleteList::desiredSize() const
{
    const int count = m_model->rowCount();
    const int rows = std::max(1, std::min(count, m_maxVisibleRows));
    const int frame = 2 * frameWidth();
    int width = widestRow() + frame;
    if (count > m_maxVisibleRows)
        width += verticalScrollBar()->sizeHint().width();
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
