#pragma once
// The pane of the terminal kit that lists the saved sessions, grouped by "session.group", and
// lets the user open, edit and delete them. Session rows keep their identifier under
// SessionUuidRole; group rows have none. GUI thread only.

#include "kit/KitPane.h"

#include <json/value.h>

#include <QPointer>

class KitWindow;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class TreeView;

class SessionPane : public KitPane
{
    Q_OBJECT
public:
    static constexpr int SessionUuidRole = Qt::UserRole + 6;

    explicit SessionPane(KitWindow* window);
    ~SessionPane() override;

    void setupUi() override;
    int preferredDockArea() const override;
    QList<QWidget*> focusChain() const override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state) override;

    TreeView* tree() const { return m_tree; }
    QStandardItemModel* itemModel() const { return m_model; }
    QLabel* placeholder() const { return m_label; }

    // Opens the selected sessions, a group row standing for its sessions, each one once, in
    // new views at the end of the tabs (queued, so the pane's own event is over first).
    Q_INVOKABLE void openSelectedSessions();
    // Deletes the selected sessions (a group row: all of its sessions) from the store and the
    // list; the session list is written once, after all removals.
    Q_INVOKABLE void removeSelectedSessions();
    // Edits the first selected session in the session dialog; a changed group rebuilds the
    // list, a changed target or label renames the row.
    Q_INVOKABLE void selectedSessionProperty();

    // Adds the stored records to the list (the list is empty at first and after a rebuild).
    void reloadSessions();
    // Adds one record: under its group's row (made when missing), or at the top level without
    // a group. Records without an identifier, or without label and target, are not listed.
    void addSessionItem(const Json::Value& session);

private:
    void showTreeOrLabel();
    void setSortedModel();
    void rebuild();
    // Brings the list in line with the store after it was written (here or in another window).
    void followStore();
    void openSession(const QString& uuid);

    QPointer<KitWindow> m_window;
    TreeView* m_tree = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* m_label = nullptr;
};

// Makes "SessionPane" a pane of terminal kit windows.
void registerSessionPane();
