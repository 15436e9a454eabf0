// The editor window's search: the search pane below the window content, the panes names that
// show it in a mode, and the requests, highlights and resets it asks for.
#include "editkit/EditorWindow.h"
#include "editor/EngineMessages.h"

#include "editkit/EditorView.h"
#include "editkit/FileGrep.h"
#include "editkit/GrepView.h"
#include "kit/KitFactories.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "services/Orsk.h"
#include "view/TextView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSplitter>

namespace {

struct SearchPaneName
{
    const char* name;
    SearchPane::SearchMode mode;
};

// The pane names that show the search pane in a mode of their own.
const SearchPaneName modeNames[] = {
    {"FindPane", SearchPane::FindMode},
    {"ReplacePane", SearchPane::ReplaceMode},
    {"FindInFilesPane", SearchPane::FindInFilesMode},
    {"ReplaceInFilesPane", SearchPane::ReplaceInFilesMode},
};

bool isSearchPaneName(const QString& name)
{
    const QString objectName = paneObjectName(name);
    if (objectName == QLatin1String("SearchPane"))
        return true;
    for (const SearchPaneName& known : modeNames) {
        if (objectName == QLatin1String(known.name))
            return true;
    }
    return false;
}

// The mode a pane name asks for; find for "SearchPane" and names of no mode.
SearchPane::SearchMode modeOfPaneName(const QString& name)
{
    const QString objectName = paneObjectName(name);
    for (const SearchPaneName& known : modeNames) {
        if (objectName == QLatin1String(known.name))
            return known.mode;
    }
    return SearchPane::FindMode;
}

} // namespace

SearchPane* EditorWindow::searchPane()
{
    if (m_searchPane)
        return m_searchPane;
    auto* pane = qobject_cast<SearchPane*>(createKitPane(this, QStringLiteral("SearchPane")));
    if (!pane)
        return nullptr;
    m_searchPane = pane;
    KitView* view = currentView(false);
    const QString url = view ? view->url() : QString();
    if (!url.isEmpty() && !isInternalViewUrl(url))
        pane->setRememberedFilePath(url);
    connect(this, &KitWindow::doSearch, pane, &SearchPane::doSearch);
    connect(this, &EditorWindow::setupSearch, pane, &SearchPane::setupSearch);
    const auto queuedUnique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(pane, &SearchPane::searchRequest, this, &EditorWindow::runSearchRequest, queuedUnique);
    connect(pane, &SearchPane::searchHighlight, this, &EditorWindow::updateSearchHighlight, queuedUnique);
    connect(pane, &SearchPane::searchIncrementalReset, this, &EditorWindow::resetIncrementalSearch, queuedUnique);
    return pane;
}

void EditorWindow::showSearchPane(const QString& name, const QString& text)
{
    SearchPane* pane = searchPane();
    if (!pane)
        return;
    QString searchText = text;
    if (searchText.isNull()) {
        if (auto* editor = dynamic_cast<EditorView*>(currentView(false)))
            searchText = editor->selectionText();
    }
    const SearchPane::SearchMode mode = modeOfPaneName(name);
    auto* splitter = qobject_cast<QSplitter*>(centralWidget());
    if (!splitter || splitter->objectName() != QLatin1String("SearchSplitter")) {
        emit setupSearch(mode, searchText);
        return;
    }

    splitter->setUpdatesEnabled(false);
    // The pane stands in for the bottom dock area.
    setDockAreaVisible(BottomArea, false);
    // A pane the user has not resized is laid out afresh for the new mode.
    if (m_searchPaneRelayout && splitter->indexOf(pane) >= 0 && pane->height() == pane->sizeHint().height())
        pane->setParent(this);
    emit setupSearch(mode, searchText);
    if (splitter->indexOf(pane) < 0) {
        splitter->addWidget(pane);
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 0);
        splitter->setCollapsible(splitter->indexOf(pane), false);
        m_searchPaneRelayout = mode != SearchPane::FindMode;
    }
    pane->show();
    pane->setFocus(Qt::ActiveWindowFocusReason);
    splitter->setUpdatesEnabled(true);
}

bool EditorWindow::isPaneVisible(const QString& name)
{
    if (!isSearchPaneName(name))
        return KitWindow::isPaneVisible(name);
    if (!m_searchPane)
        return false;
    auto* splitter = qobject_cast<QSplitter*>(centralWidget());
    if (!m_searchPane->isVisible() || !splitter || splitter->indexOf(m_searchPane) < 0)
        return false;
    for (const SearchPaneName& known : modeNames) {
        if (name == QLatin1String(known.name))
            return m_searchPane->mode() == known.mode;
    }
    return true;
}

void EditorWindow::setPaneVisible(const QString& name, bool visible)
{
    if (!isSearchPaneName(name))
        KitWindow::setPaneVisible(name, visible);
    else if (visible)
        showSearchPane(name, QString());
    else
        KitWindow::setPaneVisible(QStringLiteral("SearchPane"), false);
}

void EditorWindow::fillEmptyDockArea(int index)
{
    auto* splitter = qobject_cast<QSplitter*>(sender());
    if (splitter && splitter->widget(index) && splitter->widget(index) == dockAreaSplitter(BottomArea))
        setPaneVisible(QStringLiteral("SearchPane"), false);
    KitWindow::fillEmptyDockArea(index);
}

TextView* EditorWindow::searchTextView()
{
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto* text = qobject_cast<TextView*>(widget))
            return findKitWindow(text) == this ? text : nullptr;
    }
    KitView* view = currentView(true);
    return view ? qobject_cast<TextView*>(view->viewWidget()) : nullptr;
}

void EditorWindow::runSearchRequest(Grep* request)
{
    if (!request)
        return;
    if (request->state & Grep::InFiles) {
        runSearchInFiles(request);
        return;
    }
    if (TextView* view = searchTextView())
        view->runSearch(request);
}

void EditorWindow::endFindInFilesRun()
{
    FileGrep* run = m_findRun;
    if (!run)
        return;
    if (run->isRunning()) {
        run->stop();
        // Bounded: a stopped run's workers leave at once, also one that waits for this thread.
        run->wait();
    }
    // Its chunks and its trailer are still queued to it on this thread: deliver them now, while
    // the results' insertion position is still the end of its block.
    QCoreApplication::sendPostedEvents(run, QEvent::MetaCall);
    m_findRun = nullptr;
}

void EditorWindow::runSearchInFiles(Grep* request)
{
    endFindInFilesRun();

    // Documents loaded in views are searched as they stand in their views, not as saved.
    QSet<QString> openPaths;
    for (KitView* view : views(kitName(), false)) {
        if (view->isLoaded() && !view->url().isEmpty() && !isInternalViewUrl(view->url()))
            openPaths.insert(QDir::cleanPath(view->url()));
    }
    auto* results = dynamic_cast<GrepView*>(
        openUrl(QStringLiteral("::Find Result"), nullptr, true, QStringLiteral("After")));

    auto* run = new FileGrep(*request, openPaths, this);
    m_findRun = run;
    run->setContextLines(option("grep.leadingContextLines", 0).toInt(), option("grep.trailingContextLines", 0).toInt());
    QPointer<EditorWindow> window(this);
    run->setDocumentHandlers(
        [window](const QString& path) -> SnapshotRef {
            auto* view = window ? dynamic_cast<TextView*>(window->viewByPath(window->kitName(), path)) : nullptr;
            return view ? view->send(Message::takeSnapshot).value<SnapshotRef>() : nullptr;
        },
        [window](const QString& path, Grep* replace) -> int64_t {
            auto* view = window ? dynamic_cast<EditorView*>(window->viewByPath(window->kitName(), path)) : nullptr;
            if (!view || replace->action != SearchPane::ReplaceAll)
                return 0;
            return view->send(Message::replaceAll, QVariant::fromValue(SearchRequestRef{replace}), QVariant()).toLongLong();
        });

    if (results) {
        // A new run stands above the earlier ones, one blank line between.
        if (results->length() > 0) {
            results->forceAppendText(0, QByteArray("\n\n"));
            results->setSelection(0, 0);
        }
        results->setInsertionPosition(0);
        results->setLoaded(false);
        // Queued to the run itself, like its trailer: ending the run can deliver both at once.
        const QPointer<GrepView> target(results);
        connect(run, &FileGrep::found, run, [target](const QByteArray& chunk) {
            if (target)
                target->appendResult(chunk);
        });
        connect(run, &QThread::finished, run, [target] {
            if (target)
                target->setLoaded(true);
        });
        connect(results, &QObject::destroyed, run, &FileGrep::stop, Qt::QueuedConnection);
        connect(results, &GrepView::stopRequested, run, &FileGrep::stop);
    }
    run->start(QThread::InheritPriority);
}

void EditorWindow::updateSearchHighlight()
{
    SearchPane* pane = searchPane();
    TextView* view = pane ? searchTextView() : nullptr;
    if (!view)
        return;
    OnigRegexHandle pattern;
    // Results of a find in files are coloured already; only a find in the view marks them.
    if (pane->isHighlightActive() && (!qobject_cast<GrepView*>(view) || pane->mode() == SearchPane::FindMode))
        pattern = pane->highlightRegex(view->textCodec(), view->textEncoding());
    view->highlightSearch(pane->isOptionOn(SearchPane::SelectionOption), pattern);
}

void EditorWindow::resetIncrementalSearch()
{
    if (TextView* view = searchTextView())
        view->resetIncrementalSearch();
}
