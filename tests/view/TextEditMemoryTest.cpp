// Commands that cannot get the memory they need, with the process limited as `prlimit --as`
// limits a program: the widget says so in a message bar, and neither the text nor its undo
// history changes.
#include "TextViewFixture.h"

#include "document/UndoModel.h"
#include "support/AddressSpaceLimit.h"
#include "support/MessageBoxes.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int64_t MiB = int64_t(1) << 20;

int undoSteps(TextView& view, bool redo)
{
    const UndoModelRef model = view.send(Message::undoModel, redo).value<UndoModelRef>();
    return model ? model->rowCount() : 0;
}

} // namespace

TEST(TextEditMemory, CommandThatCannotGetMemorySaysSoAndChangesNothing)
{
    if (!addressSpaceCanBeLimited)
        GTEST_SKIP() << "the address sanitizer's shadow memory leaves no address space to limit";
    const QByteArray big(int(128 * MiB), 'x');
    struct Case
    {
        const char* name;
        int64_t headroom;
        std::function<void(TextEdit&)> prepare;
        std::function<void(TextEdit&)> command;
    };
    const Case cases[] = {
        {"insertion", 64 * MiB, [](TextEdit&) {}, [&](TextEdit& e) { e.insertData(4, big); }},
        // Room for one copy of the text (and its conversion), not for the two carets.
        {"paste at two carets", 200 * MiB,
         [&](TextEdit& e) {
             QGuiApplication::clipboard()->setText(QString::fromLatin1(big));
             e.setSelection(4, 4);
             e.send(Message::addSelectionRange, 8, 8);
         },
         [](TextEdit& e) { e.paste(); }},
        // The deleted text comes back only with memory for it.
        {"undo", 64 * MiB,
         [&](TextEdit& e) {
             e.insertData(4, big);
             e.replaceData(4, 4 + big.size(), QByteArray());
         },
         [](TextEdit& e) { e.undo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEdit edit;
        setEditText(&edit, "one\ntwo\n");
        c.prepare(edit);
        const QString text = textOf(&edit);
        const int undo = undoSteps(edit, false);
        const int redo = undoSteps(edit, true);
        edit.send(Message::setFailureStatus, 0);
        {
            AddressSpaceLimit limit(c.headroom);
            ASSERT_TRUE(limit.isSet());
            c.command(edit);
        }
        QCoreApplication::processEvents(); // the bar is built once the command has returned
        EXPECT_EQ(edit.send(Message::failureStatus).toInt(), 2);
        EXPECT_TRUE(textOf(&edit) == text) << "the text changed";
        EXPECT_EQ(undoSteps(edit, false), undo);
        EXPECT_EQ(undoSteps(edit, true), redo);
        EXPECT_TRUE(messageBarText(&edit, QStringLiteral("MemoryErrorMessage")).contains("Not enough memory"));

        // With memory back the same command works.
        edit.send(Message::setFailureStatus, 0);
        c.command(edit);
        EXPECT_EQ(edit.send(Message::failureStatus).toInt(), 0);
        EXPECT_GT(edit.length(), text.size());
    }
    QGuiApplication::clipboard()->clear();
}
