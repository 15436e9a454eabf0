#pragma once
// The editor kit's tab view: the editing text widget that is also a kit view. It reads its file
// through a FileReader chunk by chunk into the document, writes it back through the document's
// save path, reloads it (in another encoding too), hears from the FileWatcher when the file
// changed or vanished on disk, and asks whether to save before it closes. Its "State" follows
// the document: "Normal", "Changed", "Saved", or "Error" after a failed read or a vanished file.
//
// Every value of the file lives in the shared configuration, so the views of a split (one
// document) agree, and their message bars show in each of them. GUI thread only.

#include "services/SharedConfig.h"
#include "document/LoadRoom.h"
#include "kit/KitView.h"
#include "platform/ReadOnlyFile.h"
#include "view/TextEdit.h"

#include <cstdint>
#include <memory>

class FileReader;
class QTextCodec;
class QTimer;
namespace Lang {
class Language;
}

// The shared configuration of the views of one file.
class EditorViewConfig : public SharedConfig
{
public:
    EditorViewConfig();
    // Stops and deletes a running read.
    ~EditorViewConfig() override;

    enum Flag : uint8_t { HasBom = 1, ConvertToUtf8 = 2 };

    // The read in progress; null when none runs. Replacing or dropping it stops the old one.
    std::unique_ptr<FileReader> reader;
    // Counts the reads: signals of a replaced reader that were already queued are ignored.
    uint64_t readNumber = 0;
    uint8_t flags = 0;
    // The file's codec, used for saving; null until a read chose one.
    QTextCodec* codec = nullptr;
    // The last read stopped part-way: the text must not be written over its file.
    bool partialText = false;
    // The file offset from which the text no longer holds the file's bytes as they were (its
    // codec could not read them back exactly), or -1: a save over the file asks first.
    qint64 lossOffset = -1;
    // The file as read held more than one kind of line end.
    bool eolMixed = false;
    // The file as the text was last read from or written to it (size -1: there was none). A
    // save over a file that no longer matches it asks first; a report of a change on disk that
    // matches it (a new mode or owner alone) changes nothing.
    ReadOnlyFile::Stamp diskStamp;
    // Where the running read puts the rest of a large in-memory file.
    LoadRoom room;
};

class EditorView : public TextEdit, public KitView
{
    Q_OBJECT
public:
    explicit EditorView(QWidget* parent = nullptr);
    ~EditorView() override;

    // Makes the "Editor" view type of the kit factories an EditorView.
    static void registerViewType();

    // ---- Kit view ----
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override;
    bool load(const QString& url) override;
    bool bindUrl(const QString& url) override;
    bool maybeSave() override;
    CKitConfig* kitConfig() const override;
    bool isBlank() const override;
    void shareWith(KitView* other) override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state, bool force) override;
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override;
    // The file name, or for an untitled view its first line ("Untitled-N" while that is empty).
    QString title() const override;
    void updateTitle() override;
    // UTF-8 with no byte-order mark; the outline pane drops the old outline.
    void reset() override;
    // Path, size, times, owner and permissions of the file, and the document's size, with copy
    // buttons for the address bar's properties popup.
    QWidget* createPropertiesWidget() override;

    // ---- Saving ----
    // Writes the document to "Url" when it is modified, or when its file is gone; answers "Url"
    // when nothing needed writing, the written path, or "" after a failure.
    Q_INVOKABLE QString save() override;
    QString saveTo(const QString& url, bool selectionOnly, bool rename) override;

    // ---- Script interface ----
    // The common view methods: make the view current, close it (asking to save unless forced),
    // whether it is loaded, and its address.
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return KitView::close(force); }
    Q_INVOKABLE bool close() { return KitView::close(false); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::url(); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    // "hexadecimal" for binary content, else the file's codec as menus name it.
    Q_INVOKABLE QString encoding() override;
    // Reads the file again in encoding ("hexadecimal" reads it as binary; a detailed entry
    // "Group (NAME)" names the codec NAME); with warning a modified document asks first.
    Q_INVOKABLE void reload(const QString& encoding, bool warning);
    Q_INVOKABLE void reload(const QString& encoding);
    // Writes the text to the file in encoding (a name of the encoding list) and reads the file
    // back in it. Nothing is written, and an error bar says why, when a
    // character cannot be written in it, the file is not read whole, is shown as bytes or kept
    // on disk, or the write fails. Answers the path, or "" after a failure.
    Q_INVOKABLE QString saveWithEncoding(const QString& encoding);
    // Reads the file again as the view shows it (its codec, or as binary), whatever its state: a
    // modified document asks first. One undo step brings the old text back, except for a file
    // kept on disk.
    Q_INVOKABLE void reload();
    // Gives the document the scheme of exactly that name (plain text when there is none).
    Q_INVOKABLE void setScheme(const QString& name);
    // Inserts the file at position (-1: the main caret; clamped into the document), converted
    // to the document's encoding, as one undo step; a file over one chunk shows a cancellable
    // progress dialog. Answers the document bytes inserted, or -1 when the file could not be
    // read (an error bar says why) or the view went away meanwhile.
    Q_INVOKABLE qlonglong insertFile(const QString& url, qlonglong position);
    // Whether the file as read held more than one kind of line end (looked for in its first
    // MiB), until every line end is made one kind.
    Q_INVOKABLE bool isEolMixed();
    void unifyEol(Orsk::Eol eol) override;

    // ---- Text widget ----
    void onSaveStateChanged(bool dirty) override;
    // The kit's "View Popup" menu (undo, clipboard, select all, comment).
    void contextMenuEvent(QContextMenuEvent* event) override;

    EditorViewConfig* viewConfig() const;
    // The file's codec (null before a read chose one) and byte-order mark.
    QTextCodec* fileCodec() const;
    bool hasBom() const;

signals:
    // The content is in place (after a load, also one that failed).
    void ready();

private:
    void startReading(bool synchronous);
    // A path that names no file yet (nor a dangling link): opening it makes a new, empty file.
    static bool isNewFile(const QString& path);
    void startNewFile();
    // Whether a reload may go on: the view has a file, and a modified document was asked (when
    // warning) and the user agreed.
    bool mayReload(bool warning);
    // Whether the file can be read again now; when it cannot, the view says why and keeps its
    // text, modified state and undo history: a reload replaces the text only once it can.
    bool canReadAgain();
    // False when the file could not be read and nothing changed.
    bool reloadFromDisk();
    void onFileChanged(const QString& path);
    // Says that the file is gone and keeps watching for its return.
    void onFileVanished();
    // The handlers of the current reader's signals.
    void onInfoDetected(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon);
    void onCodecDetected(QTextCodec* codec, bool convertToUtf8, bool hasBom);
    void onIndentDetected(int tabSize, int indentSize, int useTabPosition);
    void applyScheme(Lang::Language* language);
    void onChunkMapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes,
                       const QByteArray& lines);
    void onRoomWanted(qlonglong bytes);
    void onProgress(qlonglong offset, qlonglong total);
    void onReadError(const QString& errorString);
    void onReadWarning(const QString& text, qlonglong lossOffset);
    // Tells the user that nothing was written to path because the file is still being read.
    void refuseSave(const QString& path);
    // Whether the user wants the text written over a file it does not hold exactly.
    bool confirmLossySave(const QString& path);
    // Whether path may be written over: it is the file the text was read from or last written
    // to, there is none, or the user agrees to replace what another program put there.
    bool mayReplaceOnDisk(const QString& path);
    // Whether a save to path may go on as far as the other names of its file (hard links) go: yes
    // when it has none or can be written in place; otherwise the user is asked, and a yes sets
    // replaceLinked (the file is replaced under this name alone).
    bool mayBreakLinks(const QString& path, bool selectionOnly, bool& replaceLinked);
    // Whether the file path names now is the one of diskStamp, with the same size and time.
    bool matchesDiskStamp(const QString& path) const;
    void onReadFinished();
    void setCodec(QTextCodec* codec);
    // Applies "text.unifyEolOnSave" and "text.trimTrailingWhitespaceOnSave".
    void unifyEolOption();
    void trimOption();
    void showReloadBar(const QString& format, int buttons);
    // Renames an untitled view after its first line once typing pauses.
    void scheduleTitleRefresh(int reasons);
    // "Changed", "Saved" or "Normal" from the document.
    void updateSavedState();

    // Refreshes an untitled view's title; exists only while the view has no "Url".
    QTimer* m_titleTimer = nullptr;
    bool m_readingSynchronously = false;
    bool m_eolUnifiedBySave = false;
    bool m_trimmedBySave = false;
};
