/*
 * Gives the crumbs of an address bar their menus. A click opens a crumb's menu, and hovering moves
 * a menu that is already open to the crumb under the pointer. A chosen entry is emitted as the
 * bar's committed address, the same signal as for typed text. Which menu is open is tracked by
 * BreadEdit, so both handlers ask it instead of keeping state.
 */
#include "kit/KitGroupCrumbs.h"

#include "kit/CKitConfig.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "widgets/BreadButton.h"
#include "widgets/BreadCrumb.h"
#include "widgets/BreadEdit.h"

#include <QAction>
#include <QMenu>

namespace {

// Gives an empty name when the group, window or configuration is absent; that matches no kit, so
// the menus stay off.
QString kitNameOf(KitGroup* group)
{
    KitWindow* window = group ? group->kitWindow() : nullptr;
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    return config ? config->kitName() : QString();
}

bool isCrumb(int type)
{
    return type == BreadCrumb::ChevronButton || type == BreadCrumb::TextButton || type == BreadCrumb::ArrowButton;
}

// Builds and shows button's menu; a chosen entry is committed as the bar's address.
void openCrumbMenu(BreadCrumb* bar, QObject* button, const QString& path)
{
    QMenu* menu = bar->buildButtonMenu(button, path);
    QObject::connect(menu, &QMenu::triggered, bar, [bar](QAction* action) {
        const QString address = action->data().toString();
        // Entries without an address as their data commit nothing.
        if (!address.isEmpty())
            emit bar->committed(address);
    });
    bar->showMenu();
}

} // namespace

void connectCrumbMenus(KitGroup* group, BreadCrumb* bar)
{
    if (!group || !bar)
        return;
    QObject::connect(bar, &BreadCrumb::buttonClicked, group,
                     [group, bar](QObject* button, BreadCrumb::ButtonType type, const QString& text) {
                         if (!isCrumb(type) || kitNameOf(group) != QLatin1String("Editor"))
                             return;
                         // The crumb whose menu is open, or closed a moment ago by this very
                         // click: the click closes the menu instead of opening it again.
                         if (button && button == BreadEdit::currentMenuButton()) {
                             BreadEdit::closeCurrentMenu();
                             return;
                         }
                         openCrumbMenu(bar, button, text);
                     });
    QObject::connect(bar, &BreadCrumb::buttonHovered, group,
                     [group, bar](QObject* button, BreadCrumb::ButtonType type, const QString& text) {
                         if (!isCrumb(type))
                             return;
                         const QString kit = kitNameOf(group);
                         // Hovering works in two kits, while the click handler above accepts only
                         // "Editor".
                         if (kit != QLatin1String("Editor") && kit != QLatin1String("Commander"))
                             return;
                         BreadMenu* open = BreadEdit::currentMenu();
                         // Hovering alone opens nothing: a menu must be visible already, and on
                         // another button, or it would be rebuilt under the pointer.
                         if (!open || !open->isVisible() || open->button() == button)
                             return;
                         open->hide();
                         openCrumbMenu(bar, button, text);
                     });
}
