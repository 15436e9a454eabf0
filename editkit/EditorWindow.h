#pragma once
#include "editkit/SearchPane.h"
#include "kit/KitWindow.h"

#include <QPointer>
#include <QStringList>

class FileGrep;
class Grep;
class KitGroup;
class QDragEnterEvent;
class QDropEvent;
class TextView;

// The kit window of the kit "Editor": its configuration with the scheme catalogue, the default
// layout, the search pane below the whole window content and the searches it asks for, the
// open-file dialog and dropped files, saving every document, saving before tools run, and the
// tool outputs that write into documents.
class EditorWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // Lets main windows make editor kits: for "Editor", and for "Buy", an ordinary editor kit
    // that its tab titles "Buy".
    static void registerKit();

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
    // Opens the kit's menu tree of that name ("Language Popup") as a popup menu: at the mouse
    // when it is over the window (a click on a status item), else in the window's middle (a
    // key). False when the kit has no such menu.
    Q_INVOKABLE bool popupMenu(const QString& name);
    // The same menu opened at anchor (a status-bar button): above it, or below it when there is
    // no room above on its screen.
    Q_INVOKABLE bool popupMenu(const QString& name, QObject* anchor);

    // Saves the current view or every view first when the tool's "save" asks for it.
    using KitWindow::startTool;
    qint64 startTool(ToolPtr tool) override;

    // ---- Search ----
    // The search pane, made (hidden) on first use; null when no pane of that name is registered.
    SearchPane* searchPane();
    // Shows the search pane below the window content in the mode of the pane name ("FindPane",
    // "ReplacePane", "FindInFilesPane", "ReplaceInFilesPane"; any other: find), in place of the
    // bottom dock area, with text (null: the current editor view's selection).
    void showSearchPane(const QString& name, const QString& text);
    // The search pane's names show it in their mode; "FindPane" and the like are visible only
    // while the pane is shown in that mode.
    bool isPaneVisible(const QString& name) override;
    void setPaneVisible(const QString& name, bool visible) override;
    // Revealing the bottom dock area hides the search pane first: the two take turns.
    void fillEmptyDockArea(int index) override;
    // The text view searches run in: the focused one of this window, else the current view.
    TextView* searchTextView();

signals:
    // The search pane goes into searchMode and takes searchText (see SearchPane::setupSearch).
    void setupSearch(SearchPane::SearchMode searchMode, const QString& searchText);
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

private:
    // ---- Search ----
    // Runs the pane's request: in the current text view, or across files.
    void runSearchRequest(Grep* request);
    void runSearchInFiles(Grep* request);
    // Ends the find in files that still writes into the results, and lets its last text and
    // trailer in, so the next run's text never mixes with it.
    void endFindInFilesRun();
    // Highlights the pane's find text in the search view, or clears the highlight.
    void updateSearchHighlight();
    void resetIncrementalSearch();

    QPointer<SearchPane> m_searchPane;
    // The pane went into the splitter in a mode other than find: a later mode lays it out anew.
    bool m_searchPaneRelayout = false;
    // The latest find in files; null once it deleted itself.
    QPointer<FileGrep> m_findRun;
};
