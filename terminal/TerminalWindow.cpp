#include "terminal/TerminalWindow.h"

#include "base/NaturalSort.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "lang/Language.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionPane.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Whether widget is a terminal view or lies inside one.
bool insideTerminalView(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto* view = dynamic_cast<KitView*>(widget))
            return view->typeName() == QLatin1String("Terminal");
    }
    return false;
}

} // namespace

TerminalWindow::TerminalWindow(QWidget* parent) : KitWindow(parent)
{
    qRegisterMetaType<KitGroup*>("KitGroup*");
    qRegisterMetaType<TerminalWindow*>("TerminalWindow*");
    setObjectName(QStringLiteral("TerminalWindow"));
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::registerKit()
{
    registerKitWindow(QStringLiteral("Terminal"), [](MainWindow* window) -> KitWindow* { return new TerminalWindow(window); });
}

CKitConfig* TerminalWindow::kitConfig()
{
    CTerminalConfig* config = CTerminalConfig::instance();
    config->prepareForWindows();
    return config;
}

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && insideTerminalView(QApplication::focusWidget())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool chord = (modifiers & Qt::ControlModifier) && (modifiers & (Qt::ShiftModifier | Qt::AltModifier));
        // Ctrl+Insert and Shift+Insert copy and paste, as in other terminals.
        const bool clipboardKey = key->key() == Qt::Key_Insert
            && (modifiers == Qt::ControlModifier || modifiers == Qt::ShiftModifier);
        if (!chord && !clipboardKey)
            return false;
    }
    return KitWindow::eventFilter(watched, event);
}

void TerminalWindow::openSessionDialog(const QString& url, KitGroup* group)
{
    MainWindow* window = findMainWindow(this);
    if (!window)
        return;
    const QString start = url.isEmpty() ? CTerminalConfig::instance()->sessionsPath() : url;
    // The list of filters replaces the single one in the dialog, so both name the session files.
    const QString filter = tr("Session Files (*.session)");
    QStringList files = window->fileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, start, filter, filter);
    if (files.isEmpty())
        return;
    naturalSort(files);
    emit lazyOpenSessions(files, group);
}

void TerminalWindow::openSessionDialog(const QString& url)
{
    openSessionDialog(url, nullptr);
}

void TerminalWindow::openSessionDialog()
{
    openSessionDialog(QString(), nullptr);
}

QString TerminalWindow::newSession()
{
    SessionDialog dialog(tr("New Session"), Json::Value(Json::objectValue), this);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString uuid = dialog.sessionUuid();
    emit userSessionAdded(uuid);
    open(uuid, true, QStringLiteral("Last"), nullptr);
    return uuid;
}

QStringList TerminalWindow::schemes()
{
    QStringList names;
    for (const Lang::Language* scheme : CTerminalConfig::instance()->schemes()) {
        const QString name = QString::fromUtf8(scheme->name);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void TerminalWindow::createDefaultLayout()
{
    showPane(QStringLiteral("SessionPane"));
    KitWindow::createDefaultLayout();
}

void TerminalWindow::initialized()
{
    connect(this, &TerminalWindow::lazyOpenSessions, this, qOverload<const QStringList&, KitGroup*>(&KitWindow::open),
            Qt::QueuedConnection);
    // A session stored here shows in the session pane at once.
    connect(this, &TerminalWindow::userSessionAdded, this, [this](const QString& uuid) {
        if (auto* pane = qobject_cast<SessionPane*>(findPane(QStringLiteral("SessionPane"))))
            pane->addStoredSession(uuid);
    });
}
