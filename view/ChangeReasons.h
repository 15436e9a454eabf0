#pragma once
// The reasons a view tells its host about a change, one bit each.

enum ChangeReason : int {
    HorizontalScrollChanged = 0x1,
    VerticalScrollChanged = 0x2,
    HeightChanged = 0x4,
    WidthChanged = 0x8,
    ContentChanged = 0x10,
    SelectionChanged = 0x20,
    WindowMoved = 0x400,
    PlacementReasons = 0x40f, // scroll, size or window moved
};
