#include "widgets/StatusItems.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

// The tooltip of a shortened item: its whole text first, then what its own tooltip says.
QString toolTipWithText(const QString& text, const QString& own)
{
    return own.isEmpty() || own == text ? text : text + QLatin1Char('\n') + own;
}

// Shows the whole text as the tooltip while the item is shortened; false to leave the event to
// the widget.
bool showShortenedToolTip(QWidget* item, QEvent* event, const QString& shown, const QString& text)
{
    if (event->type() != QEvent::ToolTip || shown == text)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), toolTipWithText(text, item->toolTip()), item);
    return true;
}

// The least an item shows while there is room for it: its first word, with "…" when more follows.
QString firstWord(const QString& text)
{
    const int space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return text;
    QString word = text.left(space);
    while (!word.isEmpty() && word.back().isPunct())
        word.chop(1);
    return word + kEllipsis;
}

} // namespace

QString fittedStatusText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QString best;
    for (int i = 1; i < text.size(); ++i) {
        if (!text[i].isSpace() || text[i - 1].isSpace())
            continue;
        // A word's end, without the punctuation that leads on to the next ("Ln 1," gives "Ln 1").
        QString words = text.left(i);
        while (!words.isEmpty() && (words.back().isPunct() || words.back().isSpace()))
            words.chop(1);
        const QString candidate = words + kEllipsis;
        if (words.isEmpty() || metrics.horizontalAdvance(candidate) > width)
            break;
        best = candidate;
    }
    if (!best.isEmpty())
        return best;
    // Not even the first word fits: the ellipsis alone says there is more.
    return metrics.horizontalAdvance(kEllipsis) <= width ? QString(kEllipsis) : QString();
}

StatusLabel::StatusLabel(QWidget* parent, bool yields)
    : QLabel(parent)
    , m_yields(yields)
{
}

bool StatusLabel::isRichText() const
{
    return textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
}

int StatusLabel::textRoom() const
{
    return contentsRect().width() - 2 * margin();
}

QString StatusLabel::shownText() const
{
    // Rich text (a link) is drawn by the label itself, whole.
    if (isRichText())
        return text();
    return fittedStatusText(text(), fontMetrics(), textRoom());
}

QString StatusLabel::shownToolTip() const
{
    return shownText() == text() ? toolTip() : toolTipWithText(text(), toolTip());
}

QSize StatusLabel::sizeHint() const
{
    return m_yields ? QSize(minimumSizeHint().width(), QLabel::sizeHint().height()) : QLabel::sizeHint();
}

QSize StatusLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const int chrome = QLabel::sizeHint().width() - fontMetrics().horizontalAdvance(text());
    if (isRichText())
        return whole;
    const QString least = m_yields ? QString(kEllipsis) : firstWord(text());
    return QSize(std::max(0, chrome) + fontMetrics().horizontalAdvance(least), whole.height());
}

bool StatusLabel::event(QEvent* event)
{
    return showShortenedToolTip(this, event, shownText(), text()) || QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

StatusButton::StatusButton(QWidget* parent)
    : QToolButton(parent)
{
    // A tool button keeps its width; this one gives room up to its minimum.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

int StatusButton::chromeWidth() const
{
    return std::max(0, sizeHint().width() - fontMetrics().horizontalAdvance(text()));
}

QString StatusButton::shownText() const
{
    return fittedStatusText(text(), fontMetrics(), width() - chromeWidth());
}

QString StatusButton::shownToolTip() const
{
    return shownText() == text() ? toolTip() : toolTipWithText(text(), toolTip());
}

QSize StatusButton::minimumSizeHint() const
{
    return QSize(chromeWidth() + fontMetrics().horizontalAdvance(firstWord(text())), sizeHint().height());
}

bool StatusButton::event(QEvent* event)
{
    return showShortenedToolTip(this, event, shownText(), text()) || QToolButton::event(event);
}

void StatusButton::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = shown;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
