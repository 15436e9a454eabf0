// Pasting from the system clipboard into documents held in UTF-16: the text arrives as whole
// units, its lines split where its line ends are.

#include "EditorText.h"
#include "EditorWidgetFixture.h"

#include "document/Document.h"
#include "regex/CallbackEncoding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

TEST(WideLineEndsClipboard, PastedTextKeepsItsUnitsAndOnlyZeroCharactersBecomeSpaces)
{
    const struct {
        const CallbackEncoding* encoding;
        // Five characters of two bytes each. The length 10 is given because the bytes contain
        // zeros, where a plain C string would end.
        QByteArray expected;
    } cases[] = {
        {&CallbackEncodingUTF16_LE, QByteArray("a\0\n\0b\0 \0c\0", 10)},
        {&CallbackEncodingUTF16_BE, QByteArray("\0a\0\n\0b\0 \0c", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding->name);
        RecordingEditWatcher watcher;
        TestEditor* editor = watcher.editor;
        // The encoding is set while the document is empty, so the paste has to convert the text to
        // it.
        ASSERT_TRUE(editor->engine()->document()->SetEncoding(c.encoding));
        QByteArray pasted;
        QObject::connect(editor, &EngineEditBase::aboutToPaste, editor,
                         [&](const QByteArray& bytes) { pasted = bytes; });
        auto* data = new QMimeData;
        // The length 5 keeps the zero character inside the text. The clipboard takes over the data
        // object.
        data->setText(QString::fromUtf8("a\nb\0c", 5));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        editor->engine()->Paste();
        EXPECT_EQ(pasted, c.expected);
        const Document& document = *editor->engine()->document();
        EXPECT_EQ(document.TextBytes(0, document.Length()), c.expected);
        // One line end gives two lines. The zero halves of the other units must stay as they are;
        // only the whole zero character turns into a space.
        EXPECT_EQ(document.Lines(), 2);
        EXPECT_EQ(textOf(editor), "a\nb c");
    }
}
