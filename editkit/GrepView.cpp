#include "editkit/GrepView.h"

#include "editkit/CEditorConfig.h"
#include "editkit/EditorView.h"
#include "editor/EngineMessages.h"
#include "kit/KitFactories.h"
#include "kit/KitWindow.h"
#include "lang/Language.h"

#include <QFileInfo>
#include <QIcon>
#include <QPair>

#include <memory>

namespace {

// The caret to the start of line, and the line to the middle of the view: scrolling alone would
// leave the caret, and the next key, where they were.
void showLine(TextView* view, qlonglong line)
{
    const qlonglong start = view->lineStart(int(line));
    view->setSelection(start, start);
    view->gotoLine(line, Orsk::CenterLocation);
}

} // namespace

GrepView::GrepView(QWidget* parent)
    : TextView(parent)
{
    setObjectName(QStringLiteral("GrepView"));
    auto config = std::make_shared<GrepViewConfig>();
    config->setValue("State", QStringLiteral("Normal"), false);
    config->addHandler(this);
    setConfig(config);
}

GrepView::~GrepView() = default;

void GrepView::registerViewType()
{
    qRegisterMetaType<GrepView*>("GrepView*");
    registerKitView(QStringLiteral("::"), [](const QString&, KitWindow* window) -> KitView* { return new GrepView(window); });
}

// ---- Kit view ----

void GrepView::configChanged(const char* name, const QVariant& old, const QVariant& value)
{
    KitView::configChanged(name, old, value);
}

QString GrepView::typeName() const
{
    return QString::fromUtf8(const_cast<GrepView*>(this)->optionPrefix());
}

bool GrepView::load(const QString&)
{
    return false;
}

bool GrepView::bindUrl(const QString& url)
{
    setUrl(url);
    return true;
}

void GrepView::shareWith(KitView* other)
{
    auto* source = dynamic_cast<GrepView*>(other);
    if (!source)
        return;
    if (!isLazy() && !source->isLazy())
        setDocumentPointer(source->documentPointer());
    shareConfig(other);
    if (isLazy())
        return;
    if (source->isLoaded())
        emit ready();
    else
        connect(source, &GrepView::ready, this, &GrepView::ready);
}

QString GrepView::title() const
{
    return QFileInfo(windowFilePath()).completeBaseName();
}

void GrepView::updateTitle()
{
    setWindowFilePath(KitView::url());
    setWindowIcon(QIcon());
}

QWidget* GrepView::createPropertiesWidget()
{
    return new QWidget;
}

void GrepView::reset()
{
    Lang::Language* language = nullptr;
    if (CEditorConfig* config = CEditorConfig::instance())
        language = config->findLanguage(QStringLiteral("::grep"));
    if (language)
        loadSchemeParts(language);
    setLanguage(language);
    setScrollMode(2);
    if (!m_navigation)
        m_navigation = connect(this, &TextView::mouseDoubleClicked, this, &GrepView::onDoubleClicked);
}

bool GrepView::maybeSave()
{
    return true;
}

QByteArray GrepView::saveState() const
{
    return const_cast<GrepView*>(this)->saveSelectionState();
}

bool GrepView::restoreState(const QByteArray& state, bool)
{
    if (!state.isEmpty())
        restoreSelectionState(state);
    return true;
}

MessageBar* GrepView::createMessageBar(const QVariantMap& message)
{
    return TextView::createMessageBar(message);
}

void GrepView::emitReady()
{
    emit ready();
}

void GrepView::stopLoading()
{
    // The run writes into one view of the result document; the button may be another's.
    for (KitView* view : sharedViews()) {
        if (auto* results = dynamic_cast<GrepView*>(view))
            emit results->stopRequested();
    }
}

// ---- Results ----

void GrepView::appendResult(const QByteArray& bytes)
{
    // Path lines end with CR LF, result lines as their files do: the view holds one kind of
    // line end, so copied lines carry no stray CR.
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    setReadOnly(false);
    m_insertionPosition += send(Message::insertMarkedUp, m_insertionPosition, text).toLongLong();
    setReadOnly(true);
}

bool GrepView::navigateToLine(int line)
{
    // The line's file line (the nearest one above that starts with no blank) and the 0-based
    // line its number names; -1 for a line that names none.
    const auto location = send(Message::grepLocation, line).value<QPair<qlonglong, qlonglong>>();
    const QString path = lineText(int(location.first)).trimmed();
    if (path.isEmpty() || path.startsWith(QLatin1Char('[')) || location.second < 0)
        return false;
    KitWindow* window = kitWindow();
    if (!window)
        return false;
    window->open(path, true, QStringLiteral("Last"), nullptr);
    auto* editor = dynamic_cast<EditorView*>(window->currentView(true));
    if (!editor)
        return true;
    const qlonglong target = location.second;
    if (editor->isLoaded()) {
        showLine(editor, target);
        return true;
    }
    // Once only: a later reload of the file reports ready again and must leave the caret alone.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(editor, &EditorView::ready, editor, [editor, target, connection] {
        QObject::disconnect(*connection);
        showLine(editor, target);
    });
    return true;
}

void GrepView::onDoubleClicked(QPoint, qlonglong position, Qt::KeyboardModifiers)
{
    navigateToLine(lineFromPosition(position));
}

// ---- Script interface ----

int GrepView::caretVirtualSpace()
{
    return send(Message::caretVirtualSpace).toInt();
}

void GrepView::copyAndPaste()
{
    send(Message::copy);
    send(Message::paste);
}

int GrepView::scrollbackLimit()
{
    return send(Message::scrollbackLimit).toInt();
}

int GrepView::scrollbackLines()
{
    return send(Message::scrollbackLines).toInt();
}

bool GrepView::openResult()
{
    return navigateToLine(int(caretLine()));
}

// ---- Text widget ----

void GrepView::onSaveStateChanged(bool dirty)
{
    setWindowModified(dirty);
    setState(dirty ? QStringLiteral("Changed") : QStringLiteral("Normal"));
    TextView::onSaveStateChanged(dirty);
}

void GrepView::contextMenuEvent(QContextMenuEvent* event)
{
    showPopupMenu(event);
}
