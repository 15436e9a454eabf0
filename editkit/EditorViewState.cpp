// The editor view's state bytes for the reopen history, split views, the reset before a load
// and the choice of scheme.

#include "editkit/CEditorConfig.h"
#include "editkit/EditorView.h"
#include "editkit/Encodings.h"
#include "editor/EngineMessages.h"
#include "regex/CallbackEncoding.h"

#include <QDataStream>

namespace {

// The view state as stored: selection bytes, wrap mode, horizontal and vertical scroll.
struct ViewState
{
    QByteArray selection;
    quint8 wrapMode = 0;
    qint64 scrollLeft = 0;
    qint64 scrollTop = 0;
};

constexpr QDataStream::Version StateVersion = QDataStream::Qt_5_12;

// False unless the bytes hold exactly the four fields (older histories hold selection bytes
// only, and a damaged file may hold anything).
bool readViewState(const QByteArray& bytes, ViewState& state)
{
    QDataStream in(bytes);
    in.setVersion(StateVersion);
    in >> state.selection >> state.wrapMode >> state.scrollLeft >> state.scrollTop;
    return in.status() == QDataStream::Ok && in.atEnd() && !state.selection.isEmpty()
           && state.wrapMode <= Orsk::WordWrap;
}

} // namespace

QByteArray EditorView::saveState() const
{
    auto* self = const_cast<EditorView*>(this);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StateVersion);
    out << self->saveSelectionState() << quint8(self->wrapMode()) << qint64(self->scrollLeft())
        << qint64(self->scrollTop());
    return bytes;
}

bool EditorView::restoreState(const QByteArray& state, bool force)
{
    // A document with undo history was edited already: old positions would move the user.
    if (state.isEmpty() || (!force && canUndo()))
        return true;
    ViewState fields;
    if (!readViewState(state, fields)) {
        // The engine rejects bytes that are not a selection state of its own.
        send(Message::restoreSelectionState, state);
        return true;
    }
    // Scroll positions belong to the selection they were saved with, and to their wrap mode.
    if (send(Message::restoreSelectionState, fields.selection).toBool() && quint8(wrapMode()) == fields.wrapMode) {
        setScrollLeft(qMax<qint64>(0, fields.scrollLeft));
        setScrollTop(qMax<qint64>(0, fields.scrollTop));
    }
    return true;
}

void EditorView::shareWith(KitView* other)
{
    auto* source = dynamic_cast<EditorView*>(other);
    // Views that share a document already are attached both ways: attaching again would
    // chain each one's ready signal to the other's without end.
    if (!source || source == this || config() == source->config())
        return;
    if (!isLazy() && !source->isLazy()) {
        send(Message::setViewMode, source->isBinary() ? 0 : 1);
        setHexMode(source->isHexMode());
        setDocumentPointer(source->documentPointer());
    }
    KitView::shareWith(other);
    if (isLazy())
        return;
    if (source->isLoaded())
        emit ready();
    else
        connect(source, &EditorView::ready, this, &EditorView::ready, Qt::UniqueConnection);
}

void EditorView::reset()
{
    setCodec(utf8Codec());
    setTextEncoding(&CallbackEncodingUTF8);
    viewConfig()->flags &= uint8_t(~(EditorViewConfig::HasBom | EditorViewConfig::ConvertToUtf8));
    emit outlineModelCleared();
}

void EditorView::setScheme(const QString& name)
{
    CEditorConfig* config = CEditorConfig::instance();
    applyScheme(config ? config->findLanguage(name) : nullptr);
}
