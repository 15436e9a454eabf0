#include "editkit/EditorWindow.h"

#include "base/NaturalSort.h"
#include "editkit/EditorView.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "kit/MenuBuilder.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QUrl>

namespace {

// The shown group whose area holds the global point; null outside every group.
KitGroup* groupUnder(KitWindow* window, const QPoint& global)
{
    for (KitGroup* group : window->groups()) {
        if (group->isVisible() && group->rect().contains(group->mapFromGlobal(global)))
            return group;
    }
    return nullptr;
}

// Opens menu at button: above it, as a status-bar button's menu opens, or below it when the
// screen has no room above. The menu's size is known only once it is open (its entries are
// filled in as it opens), so it opens below first and moves up when it fits there.
void popupAtButton(QMenu* menu, QWidget* button)
{
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    menu->popup(topLeft + QPoint(0, button->height()));
    const QRect screen = button->screen()->availableGeometry();
    if (topLeft.y() - menu->height() >= screen.top())
        menu->move(menu->x(), topLeft.y() - menu->height());
}

} // namespace

EditorWindow::EditorWindow(QWidget* parent)
    : KitWindow(parent)
{
    qRegisterMetaType<KitGroup*>("KitGroup*");
    qRegisterMetaType<EditorWindow*>("EditorWindow*");
    setObjectName(QStringLiteral("EditorWindow"));
    setAcceptDrops(true);
}

EditorWindow::~EditorWindow() = default;

CKitConfig* EditorWindow::kitConfig()
{
    CEditorConfig* config = CEditorConfig::instance();
    if (!config)
        return nullptr;
    config->prepareForWindows();
    return config;
}

void EditorWindow::registerKit()
{
    const KitWindowMaker maker = [](MainWindow* window) -> KitWindow* { return new EditorWindow(window); };
    registerKitWindow(QStringLiteral("Editor"), maker);
    registerKitWindow(QStringLiteral("Buy"), maker);
}

void EditorWindow::layoutCreated()
{
    // The central splitter becomes the first section of a vertical splitter whose second section
    // is kept for a pane below the whole window content.
    QWidget* central = takeCentralWidget();
    auto* outer = new QSplitter(Qt::Vertical, this);
    outer->setObjectName(QStringLiteral("SearchSplitter"));
    outer->setChildrenCollapsible(false);
    if (central)
        outer->addWidget(central);
    setCentralWidget(outer);
}



void EditorWindow::createDefaultLayout()
{
    showPane(QStringLiteral("OutlinePane"));
    KitWindow::createDefaultLayout();
}

void EditorWindow::initialized()
{
    // The highlight follows the view that got the focus, once the focus change is over.
    connect(this, qOverload<const QVariant&>(&KitWindow::viewGotFocus), this, &EditorWindow::updateSearchHighlight,
            Qt::QueuedConnection);
    connect(this, &EditorWindow::lazyOpenFiles, this, qOverload<const QStringList&, KitGroup*>(&KitWindow::open),
            Qt::QueuedConnection);
}

void EditorWindow::openFileDialog(const QString& url, KitGroup* group)
{
    MainWindow* window = findMainWindow(this);
    if (!window)
        return;
    QStringList files = window->fileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, url, QString(), QString());
    if (files.isEmpty())
        return;
    naturalSort(files);
    emit lazyOpenFiles(files, group);
}

void EditorWindow::openFileDialog(const QString& url)
{
    openFileDialog(url, nullptr);
}

void EditorWindow::openFileDialog()
{
    openFileDialog(QString(), nullptr);
}

void EditorWindow::saveAll()
{
    QSet<const SharedConfig*> done;
    for (KitView* view : views(kitName(), false)) {
        auto* editor = dynamic_cast<EditorView*>(view);
        if (!editor || view->isLazy())
            continue;
        // The views of a split share one configuration and one document.
        if (done.contains(view->config().get()))
            continue;
        done.insert(view->config().get());
        if (editor->save().isEmpty())
            return;
    }
}

QStringList EditorWindow::schemes()
{
    QStringList names;
    CEditorConfig* config = CEditorConfig::instance();
    if (!config)
        return names;
    for (const Lang::Language* language : config->languages()) {
        const QString name = QString::fromUtf8(language->name);
        if (!name.isEmpty() && !name.startsWith(QLatin1String("::")))
            names.append(name);
    }
    return names;
}

bool EditorWindow::popupMenu(const QString& name)
{
    return popupMenu(name, nullptr);
}

bool EditorWindow::popupMenu(const QString& name, QObject* anchor)
{
    CKitConfig* config = kitConfig();
    if (!config || !findActionTree(config->menuTree(), name.toUtf8()))
        return false;
    QMenu* menu = MenuBuilder(config).menu(name.toUtf8(), this);
    if (!menu)
        return false;
    // The chosen entry runs before the deferred deletion, so the menu may go once it hides.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    if (auto* button = qobject_cast<QWidget*>(anchor)) {
        popupAtButton(menu, button);
        return true;
    }
    const QPoint cursor = QCursor::pos();
    const QPoint middle = mapToGlobal(rect().center()) - QPoint(menu->sizeHint().width() / 2, 0);
    // This window sits inside the main window: its own rectangle on the screen decides.
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    menu->popup(onScreen.contains(cursor) ? cursor : middle);
    return true;
}

qint64 EditorWindow::startTool(ToolPtr tool)
{
    if (tool) {
        const QString save = tool->string("save");
        if (save == QLatin1String("activeView")) {
            if (auto* editor = dynamic_cast<EditorView*>(currentView(false)))
                editor->save();
        } else if (save == QLatin1String("allViews")) {
            saveAll();
        }
    }
    return KitWindow::startTool(tool);
}

void EditorWindow::toolCaptured(const QString& action, const QString& text)
{
    if (action == QLatin1String("newBuffer")) {
        auto* editor = dynamic_cast<EditorView*>(openUrl(QString(), nullptr, true, QStringLiteral("Last")));
        if (editor) {
            // The output lands once the new, empty document is ready, and only then.
            const QByteArray bytes = text.toUtf8();
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(editor, &EditorView::ready, editor, [editor, bytes, connection] {
                QObject::disconnect(*connection);
                editor->appendText(editor->length(), bytes, false);
            });
        }
    } else if (auto* editor = dynamic_cast<EditorView*>(currentView(false))) {
        if (action == QLatin1String("insertText"))
            editor->insert(editor->selectionCaretP(-1), text);
        else if (action == QLatin1String("replaceSelection"))
            editor->replace(editor->selectionAnchorP(-1), editor->selectionCaretP(-1), text);
        else if (action == QLatin1String("replaceBuffer"))
            editor->replace(0, editor->length(), text);
    }
    KitWindow::toolCaptured(action, text);
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (!url.toLocalFile().isEmpty() && info.isFile())
            files.append(info.canonicalFilePath());
    }
    naturalSort(files);
    KitGroup* group = groupUnder(this, mapToGlobal(event->pos()));
    event->acceptProposedAction();
    if (!files.isEmpty())
        emit lazyOpenFiles(files, group);
}
