#pragma once
#include <QDir>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class BreadEdit;
class Completer;
class ListModel;
class QMenu;

// A one-line path bar: the path shows as clickable crumbs, and a click beside them turns the
// bar into a plain line edit holding the whole path. Kit buttons and a go/reload/stop button
// sit inside its frame. The owner sets the path, builds crumb menus on buttonClicked and
// opens what is committed.
class BreadCrumb : public QWidget
{
    Q_OBJECT
public:
    enum ButtonType {
        ChevronButton = 0,
        TextButton = 1,
        ArrowButton = 2,
        EditorButton = 3,
        TerminalButton = 4,
        FilerButton = 5,
        PropertyButton = 6,
        MagicButton = 7,
    };
    Q_ENUM(ButtonType)
    enum MagicButtonState { GotoState = 0, ReloadState = 1, StopState = 2 };
    Q_ENUM(MagicButtonState)

    ~BreadCrumb() override;

    BreadEdit* edit() const { return m_edit; }
    Completer* completer() const;

    // Replaces the crumb menu with an empty one for button and fills it by the crumb's type
    // from the file system at path.
    QMenu* buildButtonMenu(QObject* button, const QString& path);
    // Fills an empty menu from one directory; directories become lazily filled submenus.
    void fillDirectoryMenu(QMenu* menu, const QString& path, QDir::Filters filters);
    QMenu* addDirectoryMenu(QMenu* menu, const QIcon& icon, const QString& title, const QString& path);

    // A button type or magic state read back from its key in a "type" or "state" property;
    // -1 when missing or unknown.
    static int buttonType(const QObject* button);
    static int magicState(const QObject* button);

signals:
    void buttonClicked(QObject* button, BreadCrumb::ButtonType type, const QString& text);
    void buttonHovered(QObject* button, BreadCrumb::ButtonType type, const QString& text);
    void committed(const QString& text);
    void completerRequested(bool visible);
    void textEdited(const QString& text);

public slots:
    void showKitButton(BreadCrumb::ButtonType type, bool separator);
    void showKitButton(BreadCrumb::ButtonType type);
    void showMenu();

protected:
    BreadCrumb();

    // Shows the completer with model's rows at rect (screen coordinates); a model without
    // rows hides the completer and is deleted.
    void showCompleter(const QRect& rect, ListModel* model);

    virtual void acceptCompletion(const QModelIndex& index) = 0;
    virtual void previewCompletion(const QModelIndex& index) = 0;
    virtual void cycleCompletion(const QModelIndex& index) = 0;

private:
    void fillMenuOnShow();

    BreadEdit* m_edit = nullptr;
    QPointer<Completer> m_completer;
};
