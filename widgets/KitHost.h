#pragma once
// What a widget may ask of the kit window it sits in (one tab of a main window), without knowing
// the kit framework: kit windows implement it.

#include <QString>
#include <QStringList>

class KitHost
{
public:
    // The kit's name, its object name without "Window": "Editor".
    virtual QString kitName() const = 0;
    // The kit's key mode (Orsk::KeyMode).
    virtual int keyMode() const = 0;
    // Whether the kit has been set up; a kit sets itself up when first shown.
    virtual bool isInitialized() const = 0;
    // The location of every view of the kit, in group and tab order.
    virtual QStringList openedUrls() const = 0;
    // The locations recently open in kits of this kind, newest first.
    virtual QStringList recentUrls() const = 0;

protected:
    ~KitHost() = default;
};
