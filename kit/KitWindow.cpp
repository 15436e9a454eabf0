/*
 * Sets up a kit's window when it first appears, runs its tools and decides whether it may close.
 * setVisible and the show event both lead to initialize, which builds menus, status bar and layout
 * before restoring the history. A started tool is held by a runner in m_toolRunners until its
 * result, its error or stopTool passes it to removeRunner. Closing goes through prepareClose,
 * which asks about running kits first, then about each document, and saves the history last.
 */
#include "kit/KitWindow.h"

#include "kit/RunningWork.h"

#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "kit/MenuBuilder.h"
#include "services/Orsk.h"
#include "kit/RunToolDialog.h"
#include "services/SuperKeymap.h"
#include "kit/ToolRunner.h"
#include "kit/CKitConfig.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSet>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

#include <json/value.h>

KitWindow::KitWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAcceptDrops(true);
    forwardViewSignalsToScripts();
}

KitWindow::~KitWindow() = default;

QString KitWindow::kitName() const
{
    // kitConfig finds the configuration by this name, so the object name has to be set before
    // initialize runs.
    return objectName().remove(QStringLiteral("Window"));
}

void KitWindow::initialize()
{
    if (m_initialized)
        return;
    CKitConfig* config = kitConfig();
    MenuBuilder(config).buildMenuBar(this);
    StatusBar* bar = kitStatusBar();
    // Ignoring the width hint keeps a long status text from forcing the window wider.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->setSizeGripEnabled(false);
    const int margin = bar->font().pointSize();
    bar->setContentsMargins(margin, 0, margin, 0);
    bar->clearMessage();
    populateStatusBarLater(bar, config);

    // The layout has to exist before the history is restored into it or the default layout is
    // made.
    createLayout();
    layoutCreated();
    connectWindowSlots();

    // The history is consumed here; the property is cleared so it is not restored twice.
    const QByteArray history = property("History").toByteArray();
    setProperty("History", QVariant());
    if (!restoreState(history))
        createDefaultLayout();
    initialized();
    m_initialized = true;
}

StatusBar* KitWindow::kitStatusBar()
{
    if (auto* bar = qobject_cast<StatusBar*>(statusBar()))
        return bar;
    // statusBar() makes a plain bar when there is none; setStatusBar replaces that one.
    auto* bar = new StatusBar(this);
    setStatusBar(bar);
    return bar;
}

QVariant KitWindow::addStatusIndicator(const QVariantMap& indicator, int index)
{
    return kitStatusBar()->addItem(indicator, index);
}

void KitWindow::setVisible(bool visible)
{
    // A kit tab behind a hidden main window is "shown" without appearing; it is set up when it
    // really appears, or when it is first looked up.
    if (visible && (isWindow() || !parentWidget() || parentWidget()->isVisible()))
        initialize();
    QMainWindow::setVisible(visible);
}

bool KitWindow::event(QEvent* event)
{
    // Covers the window appearing together with its parent, when Qt sends this event without
    // calling setVisible.
    if (event->type() == QEvent::Show)
        initialize();
    return QMainWindow::event(event);
}

CKitConfig* KitWindow::kitConfig()
{
    return CKitConfig::forKit(kitName());
}

bool KitWindow::acceptUrl(const QString&)
{
    return true;
}

void KitWindow::layoutCreated() {}

qint64 KitWindow::startTool(ToolPtr tool)
{
    if (!tool)
        return 0;
    auto* runner = new ToolRunner(tool, this);
    // Connected before the process starts, so that an early result or error is not missed.
    connect(runner, &ToolRunner::captured, this, &KitWindow::toolCaptured);
    connect(runner, &ToolRunner::errored, this, &KitWindow::toolErrored);
    const QString mode = tool->string("stdout");
    if (mode == QLatin1String("showHtml") || mode == QLatin1String("showOutput") || mode == QLatin1String("showTooltip")) {
        // A copy, because removeRunner takes entries out of m_toolRunners during the loop.
        const QList<ToolRunner*> runners = m_toolRunners;
        for (ToolRunner* earlier : runners) {
            // For these output modes a new run replaces earlier runs of the same tool. Tools are
            // compared by pointer, so those that startExternalTool makes do not replace one
            // another.
            if (earlier->tool() == tool)
                removeRunner(earlier);
        }
    }
    m_toolRunners.append(runner);
    const qint64 processId = runner->startToolProcess();
    focusCurrentView();
    return processId;
}

qint64 KitWindow::startTool(const QString& name, const QString& scheme)
{
    // "Build" with the scheme "Debug" looks for the label "Build - Debug".
    return startToolByLabel(scheme.isEmpty() ? name : name + QStringLiteral(" - ") + scheme);
}

qint64 KitWindow::startExternalTool(const QString& config)
{
    const QString text = config.trimmed();
    if (text.isEmpty())
        return 0;
    Json::Value definition = parseJson(text.toUtf8());
    // Text that does not parse to a definition is taken as a command line: "ls -l" becomes an
    // object whose "command" is "ls -l".
    if (definition.isNull()) {
        definition = Json::Value(Json::objectValue);
        definition["command"] = text.toStdString();
    }
    return startTool(std::make_shared<Tool>(definition));
}

qint64 KitWindow::runToolDialog()
{
    RunToolDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    return startExternalTool(dialog.resultText());
}

void KitWindow::stopTool(qint64 processId)
{
    for (ToolRunner* runner : m_toolRunners) {
        if (runner->processId() == processId) {
            // Sent before removeRunner, which disconnects the receivers.
            emit runner->canceled();
            removeRunner(runner);
            // Leaves at once, since the list being walked has just changed.
            return;
        }
    }
}

void KitWindow::toolCaptured(const QString& action, const QString& text)
{
    if (action == QLatin1String("showTooltip")) {
        constexpr int maxCharacters = 10000;
        constexpr int maxLines = 50;
        QStringList lines = text.left(maxCharacters).split(QRegularExpression(QStringLiteral("\r\n?|\n")));
        // Measured before the lines are shortened. 50 lines with a final line break split into 51
        // parts, the last one empty, so they count as cut.
        const bool cut = text.size() > maxCharacters || lines.size() > maxLines;
        lines = lines.mid(0, maxLines);
        QString tip = lines.join(QLatin1Char('\n'));
        if (cut)
            tip += QStringLiteral("\n...");
        QToolTip::showText(QCursor::pos(), tip);
    }
    // The sender is null when this is called directly and not by a signal; removeRunner ignores
    // null.
    removeRunner(qobject_cast<ToolRunner*>(sender()));
}

void KitWindow::toolErrored(const QString& error)
{
    showStatusMessage(this, error, Orsk::ErrorMessage, 0, 15000);
    removeRunner(qobject_cast<ToolRunner*>(sender()));
}

void KitWindow::removeRunner(ToolRunner* runner)
{
    if (!runner)
        return;
    m_toolRunners.removeOne(runner);
    // Cuts off signals still to come, while deletion waits for the event loop because the runner
    // may be in the middle of emitting the signal that led here.
    runner->disconnect();
    runner->deleteLater();
}

void KitWindow::closeEvent(QCloseEvent* event)
{
    if (prepareClose())
        event->accept();
    else
        event->ignore();
}

bool KitWindow::prepareClose()
{
    // A window that was never set up has no documents to ask about and no history to write.
    if (!m_initialized)
        return true;
    if (!confirmClosingKits(this, {this}))
        return false;
    QSet<const SharedConfig*> asked;
    for (KitView* view : views(QString(), false)) {
        const SharedConfig* config = view->config().get();
        // Views of a split share one configuration, so three views of a document lead to one
        // question.
        if (asked.contains(config))
            continue;
        if (!view->isLazy() && !view->maybeSave()) {
            // Asked again at the next try: what runs may have changed by then.
            m_closeAgreed = false;
            return false;
        }
        asked.insert(config);
    }
    // Reached only when nothing refused, so a cancelled close does not write the history here.
    if (CKitConfig* config = kitConfig())
        config->saveHistory();
    return true;
}

void KitWindow::requestSearch(bool forward, const QString& text)
{
    emit doSearch(forward, text);
}

KitWindow* findKitWindow(QObject* object)
{
    // The walk starts at the object itself, so a kit window finds itself; null gives null.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* kit = qobject_cast<KitWindow*>(o))
            return kit;
    }
    return nullptr;
}
