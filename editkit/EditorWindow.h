#pragma once
#include "kit/KitWindow.h"

#include <QStringList>

class KitGroup;
class QDragEnterEvent;
class QDropEvent;

// The kit window of the kit "Editor": its configuration with the scheme catalogue, the default
// layout, the open-file dialog and dropped files, saving every document, saving before tools
// run, and the tool outputs that write into documents.
class EditorWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // The one editor kit configuration. The first call (and the first after the profile or the
    // data folder changed) reads the kit's reopen history, then its menu and toolbar trees.
    CKitConfig* kitConfig() override;

    // Asks for a file and a place in the current editor view and inserts the file there;
    // answers the document bytes inserted, or -1 (cancelled, not an editor view, a failure).
    Q_INVOKABLE qlonglong insertFileDialog();
    // Asks for files to open (starting at url) and opens them, naturally sorted, into group (the
    // current one when null) on the next turn of the event loop.
    Q_INVOKABLE void openFileDialog(const QString& url, KitGroup* group);
    Q_INVOKABLE void openFileDialog(const QString& url);
    Q_INVOKABLE void openFileDialog();
    // Saves every editor document of the window once, in view order; stops at the first one
    // that could not be saved (a cancelled save dialog, a failed write).
    Q_INVOKABLE void saveAll();
    // The names of the scheme catalogue, internal ones ("::grep") left out.
    Q_INVOKABLE QStringList schemes();

    // Saves the current view or every view first when the tool's "save" asks for it.
    using KitWindow::startTool;
    qint64 startTool(ToolPtr tool) override;

signals:
    // Files chosen in a dialog or dropped; opened queued, so the dialog or drag is over first.
    void lazyOpenFiles(const QStringList& paths, KitGroup* group);

protected:
    void layoutCreated() override;
    // The outline pane on the right, then one group.
    void createDefaultLayout() override;
    void initialized() override;
    // "newBuffer" output goes into a new untitled view; "insertText", "replaceSelection" and
    // "replaceBuffer" into the current editor view.
    void toolCaptured(const QString& action, const QString& text) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
