/*
 * Checks how text travels between the engine and the clipboard as QMimeData. On a copy, the flags
 * of the ClipboardText become format names beside the text; isLineCopy and isColumnBlock read the
 * kind back from those names, and Paste uses it to choose where the text goes. The tests that copy
 * or paste share the application's one clipboard, so each puts its own data there before reading
 * it.
 */
#include "EditorWidgetFixture.h"
#include "EditorText.h"
#include "editor/EngineMessages.h"

#include "regex/CallbackEncoding.h"
#include "view/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

ClipboardText clipboardText(const QByteArray& bytes, uint8_t flags)
{
    ClipboardText text;
    text.flags = flags;
    text.setBytes(bytes);
    return text;
}

} // namespace

// The kind of a copy is told by the presence of a format name alone, its data being empty. A plain
// copy has no names to look for, so for that row the two checks at the end of the loop, both
// expecting false, carry the test.
TEST(EngineQtClipboard, CopiesPublishTheFormatsOfTheirKind)
{
    const QStringList lineFormats = {"DravikLineSelect", "MSDEVLineSelect",
                                     "VisualStudioEditorOperationsLineCutCopyClipboardTag"};
    const QStringList columnFormats = {"DravikColumnSelect", "MSDEVColumnSelect"};
    const struct
    {
        const char* name;
        uint8_t flags;
        QStringList formats;
    } cases[] = {
        {"plain", 0, {}},
        {"line copy", ClipboardText::LineCopy, lineFormats},
        {"column block", ClipboardText::Rectangular, columnFormats},
    };
    RecordingEditWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    int copies = 0;
    // The signal must come once per copy, with the text already in the data, so that a listener
    // can still work on the complete object.
    QObject::connect(watcher.editor, &EngineEditBase::aboutToCopy, watcher.editor, [&](QMimeData* data) {
        ++copies;
        EXPECT_TRUE(data->hasText());
    });
    for (const auto& c : cases) {
        engine->copyToClipboard(clipboardText("some text\n", c.flags), QClipboard::Clipboard);
        // Fetched again in each round, because the clipboard owns this object and the next copy
        // replaces it.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->text(), "some text\n") << c.name;
        for (const QString& format : c.formats) {
            EXPECT_TRUE(data->hasFormat(format)) << c.name << " " << format.toStdString();
            EXPECT_TRUE(data->data(format).isEmpty()) << c.name;
        }
        EXPECT_EQ(EngineQt::isLineCopy(data), (c.flags & ClipboardText::LineCopy) != 0) << c.name;
        EXPECT_EQ(EngineQt::isColumnBlock(data), (c.flags & ClipboardText::Rectangular) != 0) << c.name;
    }
    EXPECT_EQ(copies, 3);
}

// The Dravik names count wherever they occur inside a format name. The others must match whole and
// in exact case, either bare or as the quoted value of the x-qt-windows-mime form, so
// "MSDEVLineSelectX" is no line copy.
TEST(EngineQtClipboard, FormatNamesAreMatchedAsTheirKindsSay)
{
    const struct
    {
        const char* format;
        bool line;
        bool column;
    } cases[] = {
        {"DravikLineSelect", true, false},
        {"x-DravikLineSelect-extra", true, false},      // contained counts
        {"MSDEVLineSelect", true, false},
        {"msdevlineselect", false, false},              // exact names are case-sensitive
        {"MSDEVLineSelectX", false, false},
        {"VisualStudioEditorOperationsLineCutCopyClipboardTag", true, false},
        {"application/x-qt-windows-mime;value=\"VisualStudioEditorOperationsLineCutCopyClipboardTag\"", true, false},
        {"DravikColumnSelect", false, true},
        {"prefix DravikColumnSelect", false, true},
        {"MSDEVColumnSelect", false, true},
        {"application/x-qt-windows-mime;value=\"MSDEVColumnSelect\"", false, true},
        {"application/x-qt-windows-mime;value=\"msdevcolumnselect\"", false, false},
        {"text/plain", false, false},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setText("t");
        // An empty payload shows that the name decides, not the data.
        data.setData(QString::fromLatin1(c.format), QByteArray());
        EXPECT_EQ(EngineQt::isLineCopy(&data), c.line) << c.format;
        EXPECT_EQ(EngineQt::isColumnBlock(&data), c.column) << c.format;
    }
}

TEST(EngineQtClipboard, PasteTurnsZeroCharactersIntoSpacesAndHonoursLineCopies)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    QByteArray pasted;
    QObject::connect(editor, &EngineEditBase::aboutToPaste, editor, [&](const QByteArray& bytes) { pasted = bytes; });

    // Not deleted here: setMimeData passes ownership to the clipboard.
    auto* data = new QMimeData;
    // The explicit length is needed, since the zero byte would otherwise end the string after "a".
    data->setText(QString::fromUtf8("a\0b", 3));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    editor->send(Message::insertBytesHere, QByteArray("xy"), qlonglong(2));
    editor->send(Message::selectRange, qlonglong(1), qlonglong(1));
    editor->engine()->Paste();
    // Listeners of aboutToPaste get the bytes with the zero already turned into a space.
    EXPECT_EQ(pasted, QByteArray("a b"));
    EXPECT_EQ(textOf(editor), "xa by");

    // A line copy goes in before the caret's line, whole.
    auto* line = new QMimeData;
    line->setText("line\n");
    line->setData("MSDEVLineSelect", QByteArray());
    QGuiApplication::clipboard()->setMimeData(line, QClipboard::Clipboard);
    // The caret stands behind "xa", where an ordinary paste would split the line into "xaline" and
    // " by". The line copy goes in at position 0 instead.
    editor->send(Message::selectRange, qlonglong(2), qlonglong(2));
    editor->engine()->Paste();
    EXPECT_EQ(textOf(editor), "line\nxa by");
}

// In UTF-16LE one byte is only half a code unit, so "A" could not survive decoding by the
// document's charset and has to be taken as it is.
TEST(EngineQtClipboard, OneAsciiByteBypassesTheDocumentCharset)
{
    RecordingEditWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    const CallbackEncoding* utf16 = callbackEncodingByName("UTF-16LE");
    ASSERT_NE(utf16, nullptr);
    engine->document()->SetEncoding(utf16);
    std::unique_ptr<QMimeData> single(engine->mimeDataFor("A", 0, true));
    EXPECT_EQ(single->text(), "A");
    // With the length given, the array holds both bytes, 0x41 and 0x00, which form one UTF-16LE
    // "A". Without it the array would stop at the zero and repeat the one-byte case.
    std::unique_ptr<QMimeData> pair(engine->mimeDataFor(QByteArray("A\0", 2), 0, true));
    EXPECT_EQ(pair->text(), "A") << "two bytes go through the charset";
}
