#include "editkit/EditorView.h"

#include "editor/EngineMessages.h"
#include "services/CGlobalConfig.h"
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"
#include "editkit/FileWatcher.h"
#include "editkit/SchemeDetection.h"
#include "editor/LoadChunk.h"
#include "kit/KitFactories.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"
#include "platform/FileKind.h"
#include "platform/PathIdentity.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SafeFileWriter.h"
#include "regex/CallbackEncoding.h"
#include "widgets/MessageBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextCodec>
#include <QVBoxLayout>

namespace {

const QString FileErrorId = QStringLiteral("FileErrorMessage");
const QString FileReloadId = QStringLiteral("FileReloadMessage");
const QString FileWarningId = QStringLiteral("FileReadWarning");
const QString ProgressBarName = QStringLiteral("FileLoadProgressBar");

// The reader's option bits for a first load, a reload in a chosen encoding and a reload after a
// change on disk.
constexpr int DetectAll = FileReader::DetectEol | FileReader::DetectIndentation | FileReader::DetectScheme;
constexpr int DetectLayout = FileReader::DetectEol | FileReader::DetectIndentation;

// The engine's statuses: 2 out of memory, any other non-zero a failure.
QString writeFailureText(int status)
{
    return status == 2 ? EditorView::tr("Not enough memory") : EditorView::tr("The file could not be written");
}

} // namespace

EditorViewConfig::EditorViewConfig() = default;

EditorViewConfig::~EditorViewConfig() = default;

EditorView::EditorView(QWidget* parent)
    : TextEdit(parent)
{
    // Scripts receive editor views as their own class.
    qRegisterMetaType<EditorView*>("EditorView*");
    setObjectName(QStringLiteral("TextEdit"));
    setObjectName(QStringLiteral("EditorView"));
    setReadOnlyMode(false);
    auto config = std::make_shared<EditorViewConfig>();
    config->addHandler(this);
    setConfig(config);
    connect(FileWatcher::instance(), &FileWatcher::fileChanged, this, &EditorView::onFileChanged,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

EditorView::~EditorView()
{
    if (isShared())
        return;
    if (EditorViewConfig* config = viewConfig()) {
        ++config->readNumber;
        config->reader.reset();
    }
    FileWatcher* watcher = FileWatcher::instance();
    if (watcher && hasUrl() && !url().isEmpty())
        watcher->removePath(url());
}

void EditorView::registerViewType()
{
    registerKitView(QStringLiteral("Editor"),
                    [](const QString&, KitWindow* window) -> KitView* { return new EditorView(window); });
}

EditorViewConfig* EditorView::viewConfig() const
{
    return dynamic_cast<EditorViewConfig*>(config().get());
}

QTextCodec* EditorView::fileCodec() const
{
    return viewConfig()->codec;
}

bool EditorView::hasBom() const
{
    return viewConfig()->flags & EditorViewConfig::HasBom;
}

// ---- Kit view ----

void EditorView::configChanged(const char* name, const QVariant& old, const QVariant& value)
{
    KitView::configChanged(name, old, value);
}

bool EditorView::load(const QString& url)
{
    EditorViewConfig* config = viewConfig();
    closeMessageBar(FileErrorId);
    // What they said was about the text that goes now.
    closeMessageBar(FileReloadId);
    ++config->readNumber;
    config->reader.reset();
    config->room.close(*documentPointer());

    setLanguage(nullptr);
    resetDocument();
    setCodec(utf8Codec());
    setTextEncoding(&CallbackEncodingUTF8);
    config->flags = 0;
    config->partialText = false;
    config->lossOffset = -1;
    config->eolMixed = false;
    config->diskStamp = ReadOnlyFile::Stamp();
    setReadOnly(false);

    setUrl(QDir::toNativeSeparators(url));
    setState(QStringLiteral("Normal"));
    // A name is used as given: blanks around it are part of it.
    if (url.isEmpty())
        setLoaded(true);
    else if (isNewFile(url))
        startNewFile();
    else if (const QString reason = notAFileReason(fileKindOf(url)); !reason.isEmpty())
        onReadError(reason);
    else
        startReading(false);
    return true;
}

bool EditorView::isNewFile(const QString& path)
{
    // A dangling link is no new name: saving would write through it somewhere else.
    return !QFileInfo(path).isSymLink() && !QFileInfo::exists(path);
}

void EditorView::startNewFile()
{
    // Empty and editable, in the language its name selects; saving creates the file. The watcher
    // polls the missing path, so a file that appears meanwhile is read in.
    applyScheme(languageForFileName(QFileInfo(url()).fileName()));
    viewConfig()->diskStamp = ReadOnlyFile::Stamp();
    setLoaded(true);
    if (CKitConfig* kit = kitConfig())
        kit->historyRecord("recent").removeUrl(url());
    FileWatcher::instance()->addPath(url());
}

bool EditorView::bindUrl(const QString& url)
{
    setUrl(url);
    if (url.isEmpty() || isNewFile(url))
        return true;
    // Looked at, never opened here: opening a named pipe would hold the window until some
    // program writes to it.
    return fileKindOf(url) == FileKind::Regular && QFileInfo(url).isReadable();
}

CKitConfig* EditorView::kitConfig() const
{
    if (KitWindow* window = kitWindow())
        return window->kitConfig();
    return CEditorConfig::instance();
}

bool EditorView::isBlank() const
{
    auto* self = const_cast<EditorView*>(this);
    return url().isEmpty() && !self->canUndo() && !self->canRedo();
}

MessageBar* EditorView::createMessageBar(const QVariantMap& message)
{
    return TextView::createMessageBar(message);
}

void EditorView::emitReady()
{
    emit ready();
}

bool EditorView::maybeSave()
{
    if (!isModified())
        return true;
    activate();
    const QString name = url().isEmpty() ? title() : url();
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Save"),
        QStringLiteral("\"%1\"\n%2").arg(name, tr("The document has been modified.\nDo you want to save your changes?")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return !save().isEmpty();
    return answer == QMessageBox::Discard;
}

// ---- Reading ----

void EditorView::startReading(bool synchronous)
{
    EditorViewConfig* config = viewConfig();
    setLoaded(false);
    closeMessageBar(FileErrorId);
    closeMessageBar(FileWarningId);
    FileWatcher::instance()->removePath(url());
    config->room.close(*documentPointer());
    config->partialText = false;
    config->lossOffset = -1;
    config->eolMixed = false;
    config->diskStamp = ReadOnlyFile::Stamp();
    setReadOnly(false);
    if (!config->reader)
        config->reader = std::make_unique<FileReader>(url(), nullptr, false, DetectAll);

    // Signals of this read only: a replaced reader's queued signals may still arrive.
    const uint64_t number = ++config->readNumber;
    const std::weak_ptr<SharedConfig> held = this->config();
    auto current = [held, number] {
        const std::shared_ptr<SharedConfig> config = held.lock();
        return config && static_cast<EditorViewConfig*>(config.get())->readNumber == number;
    };
    FileReader* reader = config->reader.get();
    connect(reader, &FileReader::error, this, [this, current](const QString& e) {
        if (current())
            onReadError(e);
    });
    connect(reader, &FileReader::fileStamped, this, [this, current](const ReadOnlyFile::Stamp& stamp) {
        if (current())
            viewConfig()->diskStamp = stamp;
    });
    connect(reader, &FileReader::readWarning, this, [this, current](const QString& text, qlonglong offset) {
        if (current())
            onReadWarning(text, offset);
    });
    connect(reader, &FileReader::fileCodecDetected, this, [this, current](QTextCodec* c, bool convert, bool bom) {
        if (current())
            onCodecDetected(c, convert, bom);
    });
    connect(reader, &FileReader::fileEolDetected, this, [this, current](int eol) {
        if (current())
            setEol(Orsk::Eol(eol));
    });
    connect(reader, &FileReader::fileEolMixed, this, [this, current] {
        if (!current())
            return;
        viewConfig()->eolMixed = true;
        emit eolChanged(eol());
    });
    connect(reader, &FileReader::fileIndentDetected, this, [this, current](int tab, int indent, int useTab) {
        if (current())
            onIndentDetected(tab, indent, useTab);
    });
    connect(reader, &FileReader::fileInfoDetected, this,
            [this, current](bool binary, bool isVirtual, const QString& path, const QIcon& icon) {
                if (current())
                    onInfoDetected(binary, isVirtual, path, icon);
            });
    connect(reader, &FileReader::fileSchemeDetected, this, [this, current](Lang::Language* language) {
        if (current())
            applyScheme(language);
    });
    connect(reader, &QThread::finished, this, [this, current] {
        if (current())
            onReadFinished();
    });
    connect(reader, &FileReader::mapped, this,
            [this, current](qlonglong position, char first, char last, const QByteArray& bytes, const QByteArray& lines) {
                if (current())
                    onChunkMapped(position, first, last, bytes, lines);
            });
    connect(reader, &FileReader::progressed, this, [this, current](qlonglong offset, qlonglong total) {
        if (current())
            onProgress(offset, total);
    });
    connect(reader, &FileReader::roomWanted, this, [this, current](qlonglong bytes) {
        if (current())
            onRoomWanted(bytes);
    });

    if (!synchronous) {
        resetDocument();
        reader->start(QThread::InheritPriority);
        return;
    }
    m_readingSynchronously = true;
    beginUndoAction("Reload File");
    send(Message::clearText);
    reader->run();
    endUndoAction();
    m_readingSynchronously = false;
    onReadFinished();
    send(Message::announceRestyle);
    setSavePoint();
}

void EditorView::onInfoDetected(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon)
{
    // Switching the store drops the text and the undo history: only a load into the reset
    // document may do it, never a reload that keeps undo.
    if (isVirtualFile || isHugeFile())
        send(Message::setHugeMode, isVirtualFile);
    send(Message::setFileName, filePath);
    // The reader leaves the icon to this thread: an empty one would wipe the tab's icon.
    setWindowIcon(fileIcon.isNull() ? CGlobalConfig::fileIcon(url()) : fileIcon);
    for (KitView* view : sharedViews()) {
        if (auto* editor = dynamic_cast<EditorView*>(view))
            editor->send(Message::setViewMode, isBinaryFile ? 0 : 1);
    }
}

void EditorView::onCodecDetected(QTextCodec* codec, bool convertToUtf8, bool hasBom)
{
    EditorViewConfig* config = viewConfig();
    setCodec(codec);
    config->flags = uint8_t((hasBom ? EditorViewConfig::HasBom : 0) | (convertToUtf8 ? EditorViewConfig::ConvertToUtf8 : 0));
    const CallbackEncoding* held = convertToUtf8 || !codec ? nullptr : onigEncodingFor(codec->name().constData());
    setTextEncoding(held ? held : &CallbackEncodingUTF8);
}

void EditorView::onIndentDetected(int tabSize, int indentSize, int useTabPosition)
{
    setTabSize(tabSize);
    setIndentSize(indentSize);
    setUseTabPosition(Orsk::TextPosition(useTabPosition));
}

void EditorView::applyScheme(Lang::Language* language)
{
    if (language)
        loadSchemeParts(language);
    setLanguage(language);
}

void EditorView::onChunkMapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes,
                               const QByteArray& lines)
{
    const QVariant chunk = QVariant::fromValue(LoadChunk{filePosition, int8_t(firstChar), int8_t(lastChar), bytes, lines});
    const bool collecting = send(Message::isUndoCollecting).toBool();
    auto append = [&] {
        if (collecting && !m_readingSynchronously) {
            send(Message::setUndoEnabled, false);
            send(Message::insertTextAt, chunk);
            send(Message::setUndoEnabled, true);
        } else {
            send(Message::insertTextAt, chunk);
        }
    };
    EditorViewConfig* config = viewConfig();
    if (!config->room.isOpen()) {
        append();
        return;
    }
    // The reader writes the next chunks into the room meanwhile: should the text have moved, it
    // stops before that memory can go.
    if (!config->room.append(*documentPointer(), bytes.constData(), bytes.size(), append)) {
        config->reader->requestInterruption();
        onReadError(tr("The document changed while the file was loading."));
    }
}

void EditorView::onRoomWanted(qlonglong bytes)
{
    EditorViewConfig* config = viewConfig();
    config->reader->provideRoom(config->room.open(*documentPointer(), bytes));
}

void EditorView::onProgress(qlonglong offset, qlonglong total)
{
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box)
        return;
    auto* bar = findChild<QProgressBar*>(ProgressBarName, Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QProgressBar(this);
        bar->setObjectName(ProgressBarName);
        box->addWidget(bar);
    }
    bar->setMaximum(int(total >> 20));
    bar->setValue(int(offset >> 20));
}

void EditorView::onReadError(const QString& errorString)
{
    EditorViewConfig* config = viewConfig();
    config->room.close(*documentPointer());
    setLoaded(true);
    // During a synchronous read the reader's work is still on the stack; that path deletes it.
    if (!m_readingSynchronously) {
        ++config->readNumber;
        config->reader.reset();
    }
    // What was read is only part of the file: it must not be saved over it.
    config->partialText = true;
    setReadOnly(true);
    setState(QStringLiteral("Error"));
    showErrorMessage(FileErrorId, tr("Open file failed!"), QStringLiteral("%1\n%2").arg(url(), errorString), 0);
}

void EditorView::onReadWarning(const QString& text, qlonglong lossOffset)
{
    if (lossOffset >= 0)
        viewConfig()->lossOffset = lossOffset;
    showMessageBar({{QStringLiteral("id"), FileWarningId},
                    {QStringLiteral("level"), int(Orsk::WarningMessage)},
                    {QStringLiteral("text"), text.toHtmlEscaped()}});
}

void EditorView::onReadFinished()
{
    EditorViewConfig* config = viewConfig();
    config->room.close(*documentPointer());
    setLoaded(true);
    config->reader.reset();
    if (CKitConfig* kit = kitConfig())
        kit->historyRecord("recent").removeUrl(url());
    if (auto* bar = findChild<QProgressBar*>(ProgressBarName, Qt::FindDirectChildrenOnly))
        bar->deleteLater();
    FileWatcher::instance()->addPath(url());
}

void EditorView::setCodec(QTextCodec* codec)
{
    EditorViewConfig* config = viewConfig();
    if (config->codec == codec)
        return;
    config->codec = codec;
    emit encodingChanged(encoding());
}

QString EditorView::encoding()
{
    if (isBinary())
        return QStringLiteral("hexadecimal");
    QTextCodec* codec = fileCodec();
    return codec ? codecDisplayName(QString::fromLatin1(codec->name())) : TextEdit::encoding();
}

bool EditorView::isEolMixed() { return viewConfig()->eolMixed; }

void EditorView::unifyEol(Orsk::Eol eol)
{
    // Cleared first: the status bar reads it again when the base announces the change.
    viewConfig()->eolMixed = false;
    TextEdit::unifyEol(eol);
}

void EditorView::reload(const QString& encoding)
{
    reload(encoding, true);
}

bool EditorView::mayReload(bool warning)
{
    if (url().isEmpty()) {
        showMessageBar({{QStringLiteral("level"), 3},
                        {QStringLiteral("text"), tr("Only disk file can be reloaded!")},
                        {QStringLiteral("timeout"), 10}});
        return false;
    }
    if (!canReadAgain())
        return false;
    return !warning || !isModified()
        || QMessageBox::question(this, tr("Reload File"),
                                 tr("Are you sure you want to reload the current file and lose the changes made in "
                                    "Velmora?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
               == QMessageBox::Yes;
}

bool EditorView::canReadAgain()
{
    ReadOnlyFile probe;
    if (probe.open(url()))
        return true;
    showErrorMessage(FileErrorId, tr("Reload file failed!"),
                     tr("%1\n%2\nThe text is kept as it was.").arg(url(), probe.errorString()), 0);
    return false;
}

void EditorView::reload()
{
    if (!url().isEmpty() && isNewFile(url())) {
        // Nothing to read: the text stays as it is, to be saved.
        showMessageBar({{QStringLiteral("level"), 3},
                        {QStringLiteral("text"), tr("%1<br>does not exist on disk yet.").arg(url().toHtmlEscaped())},
                        {QStringLiteral("timeout"), 10}});
        return;
    }
    if (!mayReload(true))
        return;
    closeMessageBar(FileReloadId);
    // A file that could not be read, or only in part, is read afresh as a first load reads it.
    if (viewConfig()->partialText || !viewConfig()->codec) {
        setProperty("History", history());
        startReading(false);
        return;
    }
    reloadFromDisk();
}

void EditorView::reload(const QString& encoding, bool warning)
{
    if (!mayReload(warning))
        return;
    // A detailed entry of the encoding list: a group name, then the codec name in parentheses.
    QString name = encoding.trimmed();
    const int open = name.lastIndexOf(QLatin1Char('('));
    if (open >= 0) {
        name = name.mid(open + 1);
        if (name.endsWith(QLatin1Char(')')))
            name.chop(1);
    }
    const bool binary = name.compare(QLatin1String("hexadecimal"), Qt::CaseInsensitive) == 0;
    QTextCodec* codec = nullptr;
    if (binary) {
        if (isBinary())
            return;
    } else {
        codec = resolveCodecName(name.toLatin1());
        // After a failed read the same encoding is read again.
        if (codec == fileCodec() && !isBinary() && !isModified() && !viewConfig()->partialText)
            return;
    }
    setProperty("History", history());
    viewConfig()->reader = std::make_unique<FileReader>(url(), codec, binary, 0);
    startReading(false);
}

bool EditorView::reloadFromDisk()
{
    if (!canReadAgain())
        return false;
    EditorViewConfig* config = viewConfig();
    // The file is read again as the view shows it: a hex view stays one, text keeps its codec.
    config->reader = std::make_unique<FileReader>(url(), config->codec, isBinary(), DetectLayout);
    // A large-file document is rebuilt from scratch, and so is one whose file grew past the
    // threshold: the store cannot change inside an undo step.
    if (isHugeFile() || QFileInfo(url()).size() >= config->reader->hugeFileThreshold()) {
        setProperty("History", history());
        startReading(false);
        return true;
    }
    const QByteArray state = saveState();
    startReading(true);
    restoreState(state, true);
    return true;
}

void EditorView::showReloadBar(const QString& format, int buttons)
{
    const QList<MessageBar*> bars = showMessageBar({
        {QStringLiteral("id"), FileReloadId},
        {QStringLiteral("level"), 3},
        // The path is outside text inside the bar's markup.
        {QStringLiteral("text"), QStringLiteral("<p>") + format.arg(url().toHtmlEscaped())},
        {QStringLiteral("buttons"), buttons},
    });
    if (!buttons)
        return;
    for (MessageBar* bar : bars) {
        disconnect(bar, &MessageBar::clicked, nullptr, nullptr);
        connect(bar, &MessageBar::clicked, this, [this](Orsk::StandardButton button, const QString&) {
            if (button != Orsk::YesButton) {
                closeMessageBar(FileReloadId);
                return;
            }
            // The bar may be older than the file's disappearance. Its buttons go with the new
            // text, so the bar changes once this click is over.
            if (!QFileInfo::exists(url())) {
                QMetaObject::invokeMethod(this, [this] { onFileVanished(); }, Qt::QueuedConnection);
                return;
            }
            closeMessageBar(FileReloadId);
            reloadFromDisk();
        });
    }
}

void EditorView::onFileChanged(const QString& path)
{
    FileWatcher* watcher = FileWatcher::instance();
    if (!hasUrl() || QDir::toNativeSeparators(path) != url() || !watcher->isReported(path))
        return;
    const bool exists = QFileInfo::exists(url());
    watcher->rearm(url());
    // What was reported may have come to nothing the text cares about: a new mode or owner alone,
    // or a file moved away and back. A bar about an earlier report is no longer true then.
    if (exists && !viewConfig()->partialText && matchesDiskStamp(url())) {
        closeMessageBar(FileReloadId);
        if (state() == QLatin1String("Error"))
            updateSavedState();
        return;
    }
    if (exists && isModified()) {
        // A large-file document is asked too: its reload cannot be undone.
        showReloadBar(tr("%1<br>Has <b>changed</b>, Do you want to reload it?"),
                      Orsk::YesButton | Orsk::NoButton);
        return;
    }
    if (exists) {
        if (isLazy() || !reloadFromDisk())
            return;
        showReloadBar(isHugeFile() ? tr("%1<br>Has <b>changed</b> and <b>reloaded</b>, undo is <b>NOT</b> allowed for "
                                        "large file.")
                                   : tr("%1<br>Has <b>changed</b> and <b>reloaded</b>, undo is allowed."),
                      0);
        return;
    }
    onFileVanished();
}

void EditorView::onFileVanished()
{
    // Its reappearance is reported through polling. The text stays, also in the large-file store,
    // which still reads the unlinked file through its open descriptor. The bar replaces whatever
    // an earlier report said.
    FileWatcher* watcher = FileWatcher::instance();
    watcher->removePath(url());
    watcher->addPath(url());
    showReloadBar(tr("%1<br>Has been <b>moved or deleted</b>."), 0);
    setState(QStringLiteral("Error"));
}

// ---- Saving ----

void EditorView::unifyEolOption()
{
    CGlobalConfig* global = CGlobalConfig::instance();
    if (global && global->option("text.unifyEolOnSave", false).toBool())
        unifyEol(eol());
}

void EditorView::trimOption()
{
    if (option("text.trimTrailingWhitespaceOnSave", false).toBool())
        trimTrailing(0, -1);
}

QString EditorView::save()
{
    if (!isLoaded()) {
        // Edits made while the file is still being read cannot be written over it; saying
        // nothing would let a caller (the question at closing) take them as saved.
        if (isModified()) {
            refuseSave(url());
            return QString();
        }
        return url();
    }
    unifyEolOption();
    trimOption();
    const bool needed = isModified() || !QFileInfo::exists(url());
    if (!needed)
        return url();
    m_eolUnifiedBySave = true;
    m_trimmedBySave = true;
    const QString written = saveAs(url());
    m_eolUnifiedBySave = false;
    m_trimmedBySave = false;
    return written;
}

void EditorView::refuseSave(const QString& path)
{
    showErrorMessage(FileErrorId, tr("Save file failed!"),
                     QStringLiteral("%1\n%2").arg(path, tr("The file is still being read; save it once it is loaded.")), 0);
}

QString EditorView::saveTo(const QString& target, bool selectionOnly, bool rename)
{
    if (!isLoaded()) {
        refuseSave(target.trimmed().isEmpty() ? url() : target.trimmed());
        return QString();
    }
    EditorViewConfig* config = viewConfig();
    cancelAutoComplete();
    closeMessageBar(FileErrorId);
    QString path = target;
    if (path.isEmpty()) {
        MainWindow* window = findMainWindow(this);
        const QStringList chosen = window ? window->fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile,
                                                               windowFilePath(), QString(), QString(),
                                                               saveDialogTitle(selectionOnly, rename))
                                          : QStringList();
        path = chosen.isEmpty() ? QString() : chosen.first();
        if (path.isEmpty())
            return QString();
    }
    const bool existed = QFileInfo::exists(path);
    if (!m_eolUnifiedBySave)
        unifyEolOption();
    if (!m_trimmedBySave)
        trimOption();

    QString error;
    if (config->partialText && samePath(path, url()))
        error = tr("Only part of the file could be read; reload it before saving it.");
    else if (config->lossOffset >= 0 && samePath(path, url()) && !confirmLossySave(path))
        return QString();
    if (error.isEmpty() && samePath(path, url()) && !mayReplaceOnDisk(path))
        return QString();
    bool mayReplaceLinked = false;
    if (error.isEmpty() && !mayBreakLinks(path, selectionOnly, mayReplaceLinked))
        return QString();
    if (rename)
        FileWatcher::instance()->removePath(url());
    if (error.isEmpty()) {
        const qlonglong start = selectionOnly ? selectionStartP(-1) : 0;
        const qlonglong end = selectionOnly ? selectionEndP(-1) : length();
        // Text held as the file's own bytes is written as it is (no name: the document's codec);
        // converted text goes back through the file's codec.
        const bool converted = config->flags & EditorViewConfig::ConvertToUtf8;
        const QByteArray codecName = converted && config->codec ? config->codec->name() : QByteArray();
        send(Message::beginSaving);
        clearFailure();
        error = send(Message::saveTo, QVariantList{path, hasBom(), codecName, start, end, mayReplaceLinked}).toString();
        if (const int status = failure())
            error = writeFailureText(status);
        send(Message::endSaving);
    }

    // The file is the text's own now: what is there counts as read.
    if (error.isEmpty() && (rename || samePath(path, url())))
        config->diskStamp = ReadOnlyFile::stampOf(path);
    if (!error.isEmpty()) {
        showErrorMessage(FileErrorId, tr("Save file failed!"), QStringLiteral("%1\n%2").arg(path, error), 0);
    } else if (rename) {
        setSavePoint();
        updateSavedState();
        // The document now is the file's text.
        config->partialText = false;
        config->lossOffset = -1;
        closeMessageBar(FileWarningId);
        setReadOnly(false);
        if (path != url()) {
            applyScheme(languageForFileName(QFileInfo(path).fileName()));
            setUrl(path);
        } else if (!existed) {
            for (KitView* view : sharedViews())
                view->configChanged("Url", path, path);
        }
        closeMessageBar(FileReloadId);
    }
    if (rename)
        FileWatcher::instance()->addPath(url());
    return error.isEmpty() ? path : QString();
}

bool EditorView::matchesDiskStamp(const QString& path) const
{
    const ReadOnlyFile::Stamp now = ReadOnlyFile::stampOf(path);
    const ReadOnlyFile::Stamp& known = viewConfig()->diskStamp;
    if (now.size < 0 || known.size < 0)
        return now.size < 0 && known.size < 0;
    return now.device == known.device && now.inode == known.inode && now.size == known.size
        && now.modified == known.modified;
}

bool EditorView::mayReplaceOnDisk(const QString& path)
{
    // Nothing there: writing loses nothing of anyone's.
    if (ReadOnlyFile::stampOf(path).size < 0 || matchesDiskStamp(path))
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Save"),
        tr("\"%1\"\nhas changed on disk since it was read: another program wrote it, or the name now leads to "
           "another file. Saving replaces what is there now with this text.\nSave it anyway?")
            .arg(path),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Save;
}

bool EditorView::mayBreakLinks(const QString& path, bool selectionOnly, bool& replaceLinked)
{
    replaceLinked = false;
    const int others = SafeFileWriter::otherNames(path);
    if (others == 0)
        return true;
    // In place, every name sees the new text. The large-file store reads its text from the file:
    // that one is written in place only with the whole text as it is.
    const ReadOnlyFile::Stamp target = ReadOnlyFile::stampOf(path);
    const ReadOnlyFile::Stamp& read = viewConfig()->diskStamp;
    const bool ownStore = isHugeFile() && target.device == read.device && target.inode == read.inode;
    if (SafeFileWriter::canWriteInPlace(path) && !(ownStore && (selectionOnly || hasBom())))
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Save"),
        tr("\"%1\"\nhas other names (hard links, %2 more), and it cannot be written in place now: saving "
           "gives this name a new file, and the other names keep the old text.\nSave it anyway?")
            .arg(path)
            .arg(others),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    replaceLinked = answer == QMessageBox::Save;
    return replaceLinked;
}

bool EditorView::confirmLossySave(const QString& path)
{
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Save"),
        tr("\"%1\"\nwas not read exactly in its encoding: from offset %2 on, saving the text over it changes "
           "bytes that were not edited.\nSave it anyway?")
            .arg(path)
            .arg(viewConfig()->lossOffset),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Save;
}

// ---- Text widget ----

void EditorView::onSaveStateChanged(bool dirty)
{
    setWindowModified(dirty);
    // "Error" (a failed read, a vanished file) stays until the text is changed, saved or loaded.
    if (dirty || state() != QLatin1String("Error"))
        updateSavedState();
    else
        refreshTabState();
    TextEdit::onSaveStateChanged(dirty);
}

void EditorView::updateSavedState()
{
    setState(isModified() ? QStringLiteral("Changed") : canUndo() ? QStringLiteral("Saved") : QStringLiteral("Normal"));
}

void EditorView::contextMenuEvent(QContextMenuEvent* event)
{
    showPopupMenu(event);
}
