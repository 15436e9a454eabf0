#pragma once
// The drop-down menus of an address bar's crumbs in a kit group: a click on a crumb opens the
// file system at that point of the path, a chosen entry is opened as an address, and while a
// menu is open, moving over another crumb switches to that crumb's menu.

class BreadCrumb;
class KitGroup;

// Connects bar's crumb clicks and hovers to menus for group. Menus open in "Editor" kits only;
// hover switching also works in "Commander" kits.
void connectCrumbMenus(KitGroup* group, BreadCrumb* bar);
