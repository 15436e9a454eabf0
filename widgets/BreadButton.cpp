#include "widgets/BreadButton.h"

#include "widgets/BreadCrumb.h"
#include "widgets/BreadEdit.h"

#include <QApplication>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleOptionToolButton>

BreadButton::BreadButton(BreadEdit* parent, int type, int endPosition, const QString& text, const QIcon& icon)
    : QToolButton(parent)
    , m_type(type)
    , m_text(text)
    , m_endPosition(endPosition)
{
    hide();
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFont(QApplication::font("QMenu"));
    setProperty("type", QString::fromLatin1(QMetaEnum::fromType<BreadCrumb::ButtonType>().valueToKey(type)));
    setProperty("partial", false);
    setIcon(icon);
    // Crumbs stay hidden (the bar paints them), so nothing polishes them on show: polish now,
    // or the widths measured here would differ from those measured after a later restyle and
    // the same path would fit differently depending on what happened before.
    ensurePolished();
    computeWidths();
    installEventFilter(parent);
    parent->addButton(this);
}

void BreadButton::styleOption(QStyleOptionToolButton* option) const
{
    initStyleOption(option);
}

int BreadButton::widthFor(int length) const
{
    // The size hint of a tool button: the label with a space either side, beside the icon,
    // grown by the style's margins. Measured from the font instead of a relayout per length.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QFontMetrics metrics(font());
    const QString shown = m_text.left(length);
    int w = metrics.size(Qt::TextShowMnemonic, shown).width() + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    int h = metrics.height();
    if (!icon().isNull()) {
        w += iconSize().width() + 4;
        h = qMax(h, iconSize().height());
    }
    option.text = shown;
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(w, h), this).width();
}

void BreadButton::computeWidths()
{
    const int shown = m_displayLength;
    m_widths.clear();
    const int length = m_text.size();
    m_fullWidth = widthFor(length);
    for (int n = 2; n <= length; ++n)
        m_widths.append(n == length ? m_fullWidth : widthFor(n));
    // A restyle measures anew but keeps the length the bar gave the crumb.
    m_displayLength = -1;
    setDisplayLength(shown >= 0 && shown <= length ? shown : length);
}

int BreadButton::currentWidth() const
{
    return m_displayLength >= 2 && m_displayLength - 2 < m_widths.size() ? m_widths.at(m_displayLength - 2) : m_fullWidth;
}

void BreadButton::setDisplayLength(int n)
{
    if (n == m_displayLength)
        return;
    m_displayLength = n;
    const bool partial = n != m_text.size();
    if (property("partial").toBool() != partial) {
        setProperty("partial", partial);
        style()->unpolish(this);
        style()->polish(this);
    }
    setText(m_text.left(n));
}
