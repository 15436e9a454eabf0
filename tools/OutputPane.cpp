/*
 * Turns tool runs into tabs of text, and lines of that text back into file positions.
 * attachToolRunner() finds or makes the tab by the tool's label, stores the patterns as tab data
 * and the lookup folders as a page property, then connects the runner's signals so that output
 * goes through OutputFeed. locateMessageIn() later reads patterns and folders back, lets
 * parseMessage() extract path, line and column, and opens the file through the kit window. m_tabs
 * is null until setupUi() has run, so attaching a runner calls ensureUi() first.
 */
#include "tools/OutputPane.h"

#include "services/CGlobalConfig.h"
#include "tools/OutputFeed.h"
#include "services/OptionChanges.h"
#include "kit/ToolRunner.h"
#include "kit/KitFactories.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "view/TextView.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>

#include <functional>

namespace {

const char* const timeProperty = "time";
const char* const lineProperty = "line";
// The folders a relative path of the latest run's messages is looked up in, in order.
const char* const foldersProperty = "folders";

// The engine's gotoPosition only scrolls; the caret is placed first.
void moveCaret(TextView* view, int line, int column)
{
    const qlonglong position = view->positionFromLine(line, column);
    view->setSelection(position, position);
    view->gotoPosition(position);
}

// Sends the caret of a view that is still loading to its target once the view says it is ready.
class PendingGoto : public QObject
{
    Q_OBJECT
public:
    // The view is also the parent, so a jump whose signal never comes is deleted with the view.
    PendingGoto(TextView* view, int line, int column)
        : QObject(view), m_view(view), m_line(line), m_column(column)
    {
    }

public slots:
    void go()
    {
        if (m_view)
            moveCaret(m_view, m_line, m_column);
        // One jump per object: a later ready() must not pull the caret back.
        deleteLater();
    }

private:
    QPointer<TextView> m_view;
    int m_line;
    int m_column;
};

void gotoMessage(KitView* view, int line, int column)
{
    auto* text = view ? qobject_cast<TextView*>(view->viewWidget()) : nullptr;
    if (!text)
        return;
    // Tools count lines and columns from 1; the view counts both from 0.
    const int target = line < 2 ? 0 : line - 1;
    // Not found (-1), 0 and 1 all give 0; column 5 gives 4.
    const int targetColumn = column < 2 ? 0 : column - 1;
    if (view->isLoaded()) {
        moveCaret(text, target, targetColumn);
        return;
    }
    auto* pending = new PendingGoto(text, target, targetColumn);
    // The string form of connect is resolved at run time. When it fails nothing would ever call
    // go(), so the object is deleted here.
    if (!QObject::connect(text, SIGNAL(ready()), pending, SLOT(go())))
        delete pending;
}

// Where a tool ran (the working folder it was given, else the one it inherited) and the folder
// of the file that was current then: a compiler names files relative to the first.
QStringList messageFolders(const ToolRunner* runner, KitWindow* window)
{
    QStringList folders;
    // This entry is added whatever the window shows, so resolveMessagePath() has a first folder to
    // fall back on.
    folders << QDir(runner->workingDirectory().isEmpty() ? QDir::currentPath() : runner->workingDirectory())
                   .absolutePath();
    const KitView* current = window ? window->currentView(false) : nullptr;
    const QString url = current ? current->url() : QString();
    if (!url.isEmpty() && !isInternalViewUrl(url) && QFileInfo(url).isAbsolute())
        folders << QFileInfo(url).absolutePath();
    return folders;
}

// The file a captured path names: a relative path is taken from the first folder that holds
// it, else from the first folder, so it never turns into a new file named after it elsewhere.
QString resolveMessagePath(const QString& path, const QStringList& folders)
{
    if (QFileInfo(path).isAbsolute() || folders.isEmpty())
        return path;
    // With the folders /work and /work/lib, "src/a.cpp" gives /work/lib/src/a.cpp when only that
    // file exists, and /work/src/a.cpp when neither does.
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).absoluteFilePath(path);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(QDir(folders.first()).absoluteFilePath(path));
}

// The named group's text, or an empty string when the pattern has no such group.
QString groupText(const QRegularExpression& pattern, const QRegularExpressionMatch& match, const QString& name)
{
    return pattern.namedCaptureGroups().contains(name) ? match.captured(name) : QString();
}

// Gives -1 for a missing group, a group that took no part in the match and text that is no decimal
// int, so parseMessage() can still take the number from a later pattern.
int groupNumber(const QRegularExpression& pattern, const QRegularExpressionMatch& match, const QString& name)
{
    if (!pattern.namedCaptureGroups().contains(name))
        return -1;
    bool ok = false;
    const int value = match.captured(name).toInt(&ok, 10);
    return ok ? value : -1;
}

} // namespace

OutputPane::OutputPane(QWidget* parent)
    : KitPane(parent)
{
    // Scripts receive the pane as its own class.
    qRegisterMetaType<OutputPane*>("OutputPane*");
}

OutputPane::~OutputPane()
{
    // Covers a pane destroyed without being closed first; runs that paneClosed() has stopped are
    // no longer in the list.
    stopTools();
}

void OutputPane::paneClosed()
{
    stopTools();
}

void OutputPane::stopTools()
{
    KitWindow* window = kitWindow();
    const QList<QPointer<ToolRunner>> runners = m_runners;
    // Emptied before the loop, which walks a copy: a call that comes back into the pane while a
    // tool is being stopped cannot change the list being walked.
    m_runners.clear();
    for (const QPointer<ToolRunner>& runner : runners) {
        // Entries may be null or idle, and a QProcess that is not running has no process id to
        // stop it by.
        if (window && runner && runner->state() != QProcess::NotRunning)
            window->stopTool(runner->processId());
    }
}

int OutputPane::preferredDockArea() const
{
    return KitWindow::BottomArea;
}

QByteArray OutputPane::saveState() const
{
    // Output is not kept between sessions; restoreState() accepts any state without reading it.
    return QByteArray();
}

bool OutputPane::restoreState(const QByteArray&)
{
    return true;
}

void OutputPane::ensureUi()
{
    // A runner may arrive before the pane was ever shown (its dock still hidden).
    if (isLazy()) {
        setupUi();
        setLazy(false);
    }
}

void OutputPane::setupUi()
{
    // A second call must not build another tab group or connect the handlers twice.
    if (m_tabs)
        return;
    setupLayout();
    m_tabs = new TabGroup(this);
    m_tabs->setObjectName(QStringLiteral("OutputTabGroup"));
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->setAutoHide(false);
    m_tabs->tabBar()->setDocumentMode(false);
    m_tabs->tabBar()->setUsesScrollButtons(true);
    m_tabs->setTabPosition(TabGroup::South);
    // The pages are laid out apart from the tab group, so hiding m_tabs takes away the tabs and
    // leaves the output visible.
    layout()->addWidget(m_tabs->stackedWidget());
    layout()->addWidget(m_tabs);

    CGlobalConfig* config = CGlobalConfig::instance();
    m_tabs->setVisible(config && config->option("output.tabbarVisible", false).toBool());

    connect(m_tabs, &TabGroup::tabChanged, this, &OutputPane::selectTab);
    connect(m_tabs, &TabGroup::tabActivated, this, &OutputPane::selectTab);
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, &OutputPane::optionChanged);
}

void OutputPane::optionChanged(const QByteArray& name, const QVariant& value)
{
    using Handler = std::function<void(OutputPane*, const QVariant&)>;
    // Built once and shared by all panes, which is why each handler gets its pane as an argument.
    // Handlers use m_tabs unchecked: the signal is connected in setupUi(), after the tab group is
    // made.
    static const QHash<QByteArray, Handler> handlers = {
        {"output.tabbarVisible", [](OutputPane* pane, const QVariant& v) { pane->m_tabs->setVisible(v.toBool()); }},
    };
    // An invalid value would read as false and hide the tabs, so it is ignored.
    if (!value.isValid())
        return;
    const auto it = handlers.constFind(name);
    if (it != handlers.constEnd())
        (*it)(this, value);
}

TextView* OutputPane::pageAt(int index) const
{
    // Relies on a tab and its page having the same index. The -1 that tabOf() gives for an unknown
    // title yields null.
    return m_tabs ? qobject_cast<TextView*>(m_tabs->stackedWidget()->widget(index)) : nullptr;
}

TextView* OutputPane::currentPage() const
{
    return m_tabs ? qobject_cast<TextView*>(m_tabs->stackedWidget()->currentWidget()) : nullptr;
}

// The title is the key of a tab: two tools with the same label share one page, and the later run
// clears it.
int OutputPane::tabOf(const QString& title) const
{
    if (!m_tabs)
        return -1;
    for (int i = 0; i < m_tabs->tabBar()->count(); ++i) {
        if (m_tabs->tabBar()->tabText(i) == title)
            return i;
    }
    return -1;
}

void OutputPane::selectTab(int index)
{
    if (!m_tabs || index < 0 || index >= m_tabs->tabBar()->count())
        return;
    // A change of index can come back here through the tab signals; the comparison keeps that
    // second call from setting it again.
    if (m_tabs->tabBar()->currentIndex() != index)
        m_tabs->tabBar()->setCurrentIndex(index);
    if (TextView* page = pageAt(index))
        page->setFocus(Qt::OtherFocusReason);
}

TextView* OutputPane::createPage()
{
    auto* page = new TextView(this);
    page->setReadOnlyMode(true);
    page->installEventFilter(this);
    const QPointer<TextView> guard(page);
    connect(page, &TextView::mouseDoubleClicked, this, [this, guard](QPoint point, qlonglong, Qt::KeyboardModifiers) {
        if (!guard)
            return;
        const int line = guard->lineFromPoint(point);
        // A negative line means the caret line to locateMessageIn(), so a click that hits no line
        // must not be passed on.
        if (line >= 0)
            locateMessageIn(guard, line);
    });
    return page;
}

void OutputPane::attachToolRunner(ToolRunner* runner)
{
    if (!runner || !runner->tool())
        return;
    ensureUi();
    const ToolPtr& tool = runner->tool();
    const QString label = tool->label();
    int index = tabOf(label);
    if (index < 0) {
        QString tip = tool->string("description");
        if (tip.isEmpty())
            tip = label;
        index = m_tabs->insertTab(-1, createPage(), label, QIcon(), tip);
    }
    m_tabs->tabBar()->ensureTabLayout();
    m_tabs->tabBar()->setCurrentIndex(index);
    // Set for every run, not just for a new tab, so a reused tab gets the patterns the tool has
    // now.
    m_tabs->tabBar()->setTabData(index, tool->stringList("matchs"));
    TextView* page = pageAt(index);
    // Cleared before the signals are connected, so that none of the new run's output is dropped
    // with the old.
    clearPage(page);
    // Drops the entries of runners deleted since, or the list would grow with every run.
    m_runners.removeAll(nullptr);
    m_runners.append(runner);
    // Fixed when the run is attached: by the time a message is opened, another file may be
    // current.
    page->setProperty(foldersProperty, messageFolders(runner, kitWindow()));

    // The page is the context object of the connections below, so they end with it even if the
    // runner lives on.
    const QPointer<TextView> guard(page);
    connect(runner, &QProcess::started, page, [guard] {
        if (guard)
            guard->setProperty(timeProperty, QDateTime::currentMSecsSinceEpoch());
    });
    connect(runner, &ToolRunner::canceled, page, [this, guard] {
        if (guard)
            appendStatus(guard, tr("[User Canceled]"));
    });
    connect(runner, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), page,
            [this, guard](int exitCode, QProcess::ExitStatus status) {
                if (!guard)
                    return;
                const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - guard->property(timeProperty).toLongLong();
                // Six significant digits without trailing zeros: 1534 ms reads "1.534", 2000 ms
                // reads "2".
                const QString seconds = QString::number(double(float(elapsed) / 1000.0f), 'g', 6);
                // Tested before the exit code, which means nothing after a crash.
                if (status == QProcess::CrashExit)
                    appendStatus(guard, tr("[Crashed in %1s]").arg(seconds));
                else if (exitCode == 0)
                    appendStatus(guard, tr("[Finished in %1s]").arg(seconds));
                else
                    appendStatus(guard, tr("[Finished in %1s, Exit code %2]").arg(seconds).arg(exitCode));
            });
    // QProcess sends no finished() for a program that fails to start, so the reason has to be
    // shown from here.
    connect(runner, &QProcess::errorOccurred, page, [this, guard, runner](QProcess::ProcessError error) {
        if (guard && !ToolRunner::isInputRefusal(error))
            appendStatus(guard, tr("[Error: %1]").arg(runner->errorString()) + guard->eolString());
    });
    connect(runner, &QProcess::readyReadStandardOutput, page, [guard, runner] {
        const QString text = runner->decodeOutput(runner->readAllStandardOutput());
        if (guard)
            appendOutput(guard, text);
    });
    // Both channels feed the same queue in the order their signals arrive, which need not be the
    // order the tool wrote in.
    connect(runner, &QProcess::readyReadStandardError, page, [guard, runner] {
        const QString text = runner->decodeOutput(runner->readAllStandardError());
        if (guard)
            appendOutput(guard, text);
    });
}

void OutputPane::appendOutput(TextView* page, const QString& text)
{
    if (!text.isEmpty())
        OutputFeed::append(page, text.toUtf8());
}

void OutputPane::appendStatus(TextView* page, const QString& status)
{
    // Queued behind the output still being fed in, so it always comes last.
    const char last = OutputFeed::lastByte(page);
    QString text = status;
    // Puts the status on a line of its own after output such as "done" without a line end; an
    // empty page (0) gets no blank first line.
    if (last != 0 && last != '\r' && last != '\n')
        text.prepend(QLatin1Char('\n'));
    appendOutput(page, text);
}

void OutputPane::clearPage(TextView* page)
{
    if (!page)
        return;
    // The queue goes first: bytes still waiting from the last run would otherwise turn up on the
    // emptied page.
    OutputFeed::clear(page);
    page->setReadOnly(false);
    page->clearAll();
    // An invalid value removes the property, so nextMessage() starts from the top again.
    page->setProperty(lineProperty, QVariant());
    page->setReadOnly(true);
}

void OutputPane::clearText(const QVariant& text)
{
    // An empty variant, as clearText() passes, or an object that is no TextView gives null and so
    // means the current page.
    TextView* page = qobject_cast<TextView*>(text.value<QObject*>());
    clearPage(page ? page : currentPage());
}

void OutputPane::clearText()
{
    clearText(QVariant());
}

QString OutputPane::currentTool() const
{
    if (!m_tabs || m_tabs->tabBar()->currentIndex() < 0)
        return QString();
    return m_tabs->tabBar()->tabText(m_tabs->tabBar()->currentIndex());
}

QStringList OutputPane::tools() const
{
    QStringList titles;
    for (int i = 0; m_tabs && i < m_tabs->tabBar()->count(); ++i)
        titles << m_tabs->tabBar()->tabText(i);
    return titles;
}

void OutputPane::showTool(const QString& name)
{
    // tabOf() also gives -1 while there is no tab group, so m_tabs is set whenever the index is 0
    // or more.
    const int index = tabOf(name);
    if (index >= 0)
        m_tabs->tabBar()->setCurrentIndex(index);
}

QVariant OutputPane::toolText(const QString& name) const
{
    TextView* page = pageAt(tabOf(name));
    return page ? QVariant::fromValue(page) : QVariant();
}

OutputPane::Message OutputPane::parseMessage(TextView* page, const QStringList& patterns, int line)
{
    Message message;
    if (!page || patterns.isEmpty() || line < 0)
        return message;
    // The patterns are compiled again for every line: output panes hold few messages.
    const auto parseLine = [&](int at) {
        const QString text = page->lineText(at);
        // Every valid pattern is tried and a field once found is kept: one pattern may give path
        // and line, a later one the column.
        for (const QString& source : patterns) {
            const QRegularExpression pattern(source);
            if (!pattern.isValid())
                continue;
            const QRegularExpressionMatch match = pattern.match(text);
            if (!match.hasMatch())
                continue;
            if (message.path.isEmpty())
                message.path = groupText(pattern, match, QStringLiteral("path"));
            if (message.line == -1)
                message.line = groupNumber(pattern, match, QStringLiteral("line"));
            if (message.column == -1)
                message.column = groupNumber(pattern, match, QStringLiteral("column"));
        }
    };
    parseLine(line);
    // A heading line may name the file once for the messages below it.
    for (int at = line - 1; at >= 0 && message.line != -1 && message.path.isEmpty(); --at)
        parseLine(at);
    return message;
}

void OutputPane::locateMessage(int line)
{
    locateMessageIn(currentPage(), line);
}

void OutputPane::locateMessage()
{
    locateMessage(-1);
}

void OutputPane::locateMessageIn(TextView* page, int line)
{
    if (!page)
        return;
    if (line < 0)
        line = page->lineFromPosition(page->selectionCaretP());
    // The patterns come from the tab that holds this page, not from whichever tab is current.
    const int index = m_tabs->stackedWidget()->indexOf(page);
    const QStringList patterns = m_tabs->tabBar()->tabData(index).toStringList();
    const Message message = parseMessage(page, patterns, line);
    // Leaves before anything is changed, so the current message stays the one located last.
    if (message.path.isEmpty())
        return;
    if (KitWindow* window = kitWindow()) {
        const QString path = resolveMessagePath(message.path, page->property(foldersProperty).toStringList());
        KitView* view = window->openUrl(path, nullptr, true, QStringLiteral("Last"));
        gotoMessage(view, message.line, message.column);
    }
    // The place nextMessage() counts from; it is set even when there is no window to open the file
    // in.
    page->setProperty(lineProperty, line);
    page->setSelection(page->lineStart(line), page->lineEnd(line));
}

int OutputPane::nextMessage(bool forward)
{
    TextView* page = currentPage();
    if (!page)
        return -1;
    const QStringList patterns = m_tabs->tabBar()->tabData(m_tabs->tabBar()->currentIndex()).toStringList();
    if (patterns.isEmpty())
        return -1;
    // Only locateMessageIn() moves this on, so asking twice without locating gives the same line.
    const QVariant current = page->property(lineProperty);
    const int step = forward ? 1 : -1;
    const int count = page->lineCount();
    for (int line = (current.isValid() ? current.toInt() : -1) + step; line >= 0 && line < count; line += step) {
        // A line with only a number counts too if a line above gives its path, so one test may
        // read back to the top of the page.
        if (!parseMessage(page, patterns, line).path.isEmpty())
            return line;
    }
    return -1;
}

bool OutputPane::eventFilter(QObject* watched, QEvent* event)
{
    auto* page = qobject_cast<TextView*>(watched);
    // Objects that are not pages in the stack are left to the base class, as is a new page until
    // its tab is inserted.
    if (!page || !m_tabs || m_tabs->stackedWidget()->indexOf(page) < 0)
        return KitPane::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The page's own keys are not taken by a shortcut of a menu.
        if (pageKey(static_cast<QKeyEvent*>(event)) != PageKey::None) {
            // Accepting the override makes Qt send the key as an ordinary KeyPress, which is
            // handled further down.
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key the page acts on ends here: handed on, it would travel up to the kit window and,
    // once a located message has moved the focus to its file, reach that file's view too.
    switch (pageKey(static_cast<QKeyEvent*>(event))) {
    case PageKey::Locate:
        locateMessageIn(page, -1);
        return true;
    case PageKey::SelectAll:
        page->selectAll();
        return true;
    case PageKey::Copy:
        page->copy();
        return true;
    case PageKey::Start:
    case PageKey::End:
        // The editor's keymap moves the caret of the current document view only; the page is
        // none, so its own way to the first and the latest output is kept here.
        page->moveTo(pageKey(static_cast<QKeyEvent*>(event)) == PageKey::Start ? QByteArrayLiteral("documentstart")
                                                                                : QByteArrayLiteral("documentend"));
        return true;
    case PageKey::None:
        break;
    }
    // Not consumed, so the page still gets the key itself.
    return false;
}

OutputPane::PageKey OutputPane::pageKey(const QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the number pad, and Home and End there, carry the keypad modifier; without dropping
    // it the exact comparisons below would miss them.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        return PageKey::Locate;
    // matches() follows the platform's own key bindings, so no key is spelled out for select all
    // and copy.
    if (event->matches(QKeySequence::SelectAll))
        return PageKey::SelectAll;
    if (event->matches(QKeySequence::Copy))
        return PageKey::Copy;
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Home)
        return PageKey::Start;
    if (modifiers == Qt::ControlModifier && key == Qt::Key_End)
        return PageKey::End;
    return PageKey::None;
}

void OutputPane::focusInEvent(QFocusEvent* event)
{
    KitPane::focusInEvent(event);
    // Focus given to the pane is handed to the current page, where eventFilter() sees its keys.
    // With no tabs the index is -1, which selectTab() ignores.
    if (m_tabs)
        selectTab(m_tabs->tabBar()->currentIndex());
}

void registerOutputPane()
{
    registerKitPane(QStringLiteral("OutputPane"), [](KitWindow* window) -> KitPane* { return new OutputPane(window); });
}

#include "OutputPane.moc"
