#pragma once
#include <QByteArray>

#include <vector>

// One node of a kit's menu or toolbar trees, as read from "Menu.config" and "ToolBar.config".
struct ActionItem
{
    enum Kind : quint32 {
        Separator = 0,
        Spacer = 1,
        Menu = 2, // a submenu, a reference to another top-level tree, or a nested toolbar
        Action = 3,
        Label = 4,
        AddressBar = 5,
        FilterEdit = 6,
    };

    // Layout of flags: bits 0-3 kind, 4-7 columns, 8-10 tool-button style (a
    // Qt::ToolButtonStyle), bit 11 set when menu names a drop-down menu ("Menu") rather than a
    // grid popup ("Popup").
    static constexpr quint32 kindMask = 0xF;
    static constexpr int columnsShift = 4;
    static constexpr int styleShift = 8;
    static constexpr quint32 menuFlag = 1u << 11;

    // Action identifier, menu title or referenced tree name, label text, or separator title.
    QByteArray name;
    // Actions only: the tree shown as the action's drop-down menu or grid popup.
    QByteArray menu;
    quint32 flags = 0;

    Kind kind() const { return Kind(flags & kindMask); }
    // Popup columns of an action, and the cells an item takes inside a popup (1..15).
    int columns() const { return int((flags >> columnsShift) & 0xF); }
    int buttonStyle() const { return int((flags >> styleShift) & 0x7); }
    bool hasMenu() const { return flags & menuFlag; }

    static quint32 makeFlags(Kind kind, int columns = 1, int style = 0, bool menuFlagSet = false)
    {
        return quint32(kind) | (quint32(columns & 0xF) << columnsShift) | (quint32(style & 0x7) << styleShift)
            | (menuFlagSet ? menuFlag : 0u);
    }
};

// A node with its children in file order. The root of a forest holds the named top-level
// trees as its children.
struct ActionNode
{
    ActionItem item;
    std::vector<ActionNode> children;
};
