#pragma once
// What a widget may ask of the kit window it sits in (one tab of a main window), without knowing
// the kit framework: kit windows implement it.

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

class KitHost
{
public:
    // The nearest kit host among object and its parents; null when none.
    static KitHost* of(QObject* object);

    // The kit's name, its object name without "Window": "Editor".
    virtual QString kitName() const = 0;
    // The kit's key mode (Orsk::KeyMode).
    virtual int keyMode() const = 0;
    // Whether a key pressed in the kit's views reaches the keymap (a key code, services/Key.h);
    // a key its views give to something else (a terminal's program) is no command's key there,
    // and menus and the palette do not show it.
    virtual bool keyReachesCommands(int /*code*/) const { return true; }
    // Whether the kit has been set up; a kit sets itself up when first shown.
    virtual bool isInitialized() const = 0;
    // The location of every view of the kit, in group and tab order.
    virtual QStringList openedUrls() const = 0;
    // The locations recently open in kits of this kind, newest first.
    virtual QStringList recentUrls() const = 0;

    // Attaches message to widget and shows it in the kit's status bar after delayMs; level is
    // an Orsk::MessageLevel, a timeout above 0 lets the message expire.
    virtual void showStatusMessage(QWidget* widget, const QString& message, int level, int delayMs,
                                   int timeoutMs) = 0;
    // Shows or hides the kit's pane of a type name ("SearchPane").
    virtual void setPaneVisible(const QString& name, bool visible) = 0;
    // Asks the kit's search to find text again, forwards or backwards; an empty text means the
    // search's current text.
    virtual void requestSearch(bool forward, const QString& text) = 0;

protected:
    ~KitHost() = default;
};
