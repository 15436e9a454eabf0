/*
 * Builds a two-state icon out of a single one and rebuilds it when the theme changes. The
 * constructor keeps the icon's name in the "iconFile" property, and the event handler loads the
 * icon again by that name.
 */
#include "widgets/SwitchButton.h"

#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"

#include <QVariant>

SwitchButton::SwitchButton(const QString& iconName, QWidget* parent)
    : QPushButton(parent)
{
    updateIcon(iconByName(iconName));
    setProperty("iconFile", iconName);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
}

void SwitchButton::updateIcon(const QIcon& icon)
{
    updateIcon(this, icon);
}

void SwitchButton::updateIcon(QPushButton* button, const QIcon& icon)
{
    if (!button)
        return;
    QIcon both = icon;
    const QPixmap normal = largestIconPixmap(icon, QIcon::Normal);
    const QPixmap greyed = largestIconPixmap(icon, QIcon::Disabled);
    both.addPixmap(normal, QIcon::Normal, QIcon::On);
    // Registered under Normal mode, because an unchecked button is still enabled and only its
    // picture is grey.
    both.addPixmap(greyed, QIcon::Normal, QIcon::Off);
    button->setIcon(both);
}

bool SwitchButton::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::kType) {
        const QString name = property("iconFile").toString();
        if (!name.isEmpty())
            updateIcon(iconByName(name));
        event->accept();
    }
    return QPushButton::event(event);
}
