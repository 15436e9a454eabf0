#pragma once
#include "widgets/ListModel.h"

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <optional>
#include <vector>

class ListView;
class LineEdit;
class QAction;
class QLabel;
class QShortcut;
class SideButton;

// The rows of one command palette list: TitleRole, KindRole 0 (an action row), ActionRole the
// QAction, ArrowRole for dynamic actions. The tip of a row is the action's key binding in the
// key mode of the model's "KeyMode" property, looked up in the keymap of the main window in
// its "Window" property, leaving out keys the kit in its "Kit" property gives to its views
// (KitHost::keyReachesCommands); a checked action shows the check icon. A row's tip is looked
// up once per set of rows and of those properties.
class CommandListModel : public ListModel
{
    Q_OBJECT
public:
    explicit CommandListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = TitleRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = TitleRole) override;

protected:
    bool event(QEvent* event) override;

private:
    QString keyTip(QAction* action, int row) const;

    // Key tips by row, made when first asked for.
    mutable std::vector<std::optional<QString>> m_tips;
};

// The frame that drops down at the top of a kit window and lists the script actions of that
// kit, titled as their menu entries are, with the keys bound to them in the kit's key mode.
// Typing filters and orders the rows by fuzzy score; Return, a click or Alt+digit runs a row. A dynamic action opens the list of its
// entries instead, and Back returns to the previous list. The palette closes (and deletes
// itself) when an action runs, on Escape and when the focus goes elsewhere, and then gives
// the focus back to where it was.
class CommandPalette : public QFrame
{
    Q_OBJECT
public:
    // parent is the kit window the palette serves.
    explicit CommandPalette(QWidget* parent);

    // Rebuilds the top list from the actions of the parent kit.
    void reload();
    // Centres the palette at the top of the kit's view groups, at most 44% of the screen wide.
    void adjustGeometry();

    LineEdit* edit() const { return m_edit; }
    ListView* list() const { return m_list; }
    // The lists shown, the top list first.
    const QList<CommandListModel*>& models() const { return m_models; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onFilterFinished(int count);
    void goBack();

private:
    void setupUi();
    void connectSignals();
    void onFocusChanged(QWidget* now);
    void runRow(const QModelIndex& index);
    void collectRows(ListModelData* rows);
    void makeRow(ListModelData* rows, QString title, QAction* action);
    CommandListModel* pushModel(ListModelData* rows, bool showIcon, const QString& placeholder);

    SideButton* m_backwardButton = nullptr;
    QShortcut* m_backShortcut = nullptr;
    LineEdit* m_edit = nullptr;
    ListView* m_list = nullptr;
    QLabel* m_countLabel = nullptr;
    QList<CommandListModel*> m_models;
    QPointer<QWidget> m_previousFocus;
};
