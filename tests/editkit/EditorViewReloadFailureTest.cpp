#include "EditorViewFixture.h"

#include <QDir>

#include <sys/stat.h>

namespace {

using EditorViewReloadFailureTest = EditorViewFixture;

// How the file stops being readable while the view holds unsaved edits.
struct Breakage
{
    const char* name;
    void (*apply)(const QString& path);
    const char* reason; // what the message must say
};

const Breakage breakages[] = {
    {"permission denied", [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0); },
     "Permission denied"},
    {"replaced by a folder",
     [](const QString& path) {
         QFile::remove(path);
         QDir().mkdir(path);
     },
     "Is a directory"},
    {"vanished", [](const QString& path) { QFile::remove(path); }, "No such file or directory"},
};

// The ways a user asks for the file again.
enum class ReloadPath { Reload, ReloadInEncoding, ChangedOnDiskBar };

const char* pathName(ReloadPath how)
{
    switch (how) {
    case ReloadPath::Reload: return "reload";
    case ReloadPath::ReloadInEncoding: return "reload in another encoding";
    case ReloadPath::ChangedOnDiskBar: return "Yes on the changed-on-disk bar";
    }
    return "";
}

} // namespace

TEST_F(EditorViewReloadFailureTest, AReloadThatCannotReadTheFileKeepsTextModifiedStateAndUndo)
{
    int n = 0;
    for (const ReloadPath how : {ReloadPath::Reload, ReloadPath::ReloadInEncoding, ReloadPath::ChangedOnDiskBar}) {
        for (const Breakage& breakage : breakages) {
            const std::string label = std::string(pathName(how)) + ", " + breakage.name;
            const QString path = file(QStringLiteral("kept%1.txt").arg(++n));
            EditorView* view = openNew(path, "on disk\n");
            ASSERT_NE(view, nullptr) << label;
            // Three separate edits: three undo steps to get back to the file's text.
            for (const char* edit : {"one ", "two ", "three "}) {
                view->beginUndoAction("edit");
                view->insert(0, QString::fromLatin1(edit));
                view->endUndoAction();
            }
            const QByteArray edited = text(view);
            ASSERT_EQ(edited, "three two one on disk\n") << label;
            ASSERT_TRUE(view->isModified());

            if (how == ReloadPath::ChangedOnDiskBar) {
                // Another program writes the file; the question appears, and before the user
                // answers it the file becomes unreadable.
                shell(QStringLiteral("printf 'theirs\\n' > '%1'").arg(path));
                ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); })) << label;
            }
            breakage.apply(path);
            if (std::string(breakage.name) == "permission denied" && !refused(path, QIODevice::ReadOnly))
                continue; // a runner that reads every file cannot show this case

            {
                NoPermissionOverride asUser;
                // A question about losing the edits would be answered No: it must not matter.
                MessageBoxAnswer answer(QMessageBox::Yes);
                switch (how) {
                case ReloadPath::Reload: view->reload(); break;
                case ReloadPath::ReloadInEncoding: view->reload(QStringLiteral("ISO-8859-1"), true); break;
                case ReloadPath::ChangedOnDiskBar: {
                    const QList<MessageBar*> asked = bars(view, "FileReloadMessage");
                    ASSERT_FALSE(asked.isEmpty()) << label;
                    click(asked.first(), QDialogButtonBox::Yes);
                    break;
                }
                }
                QTest::qWait(50);
            }

            EXPECT_EQ(text(view), edited) << label;
            EXPECT_TRUE(view->isModified()) << label;
            EXPECT_TRUE(view->isLoaded()) << label;
            // The vanished file's plain reload keeps the text with a note of its own; the
            // changed-on-disk bar, asked after the file went, says it went.
            const bool vanished = std::string(breakage.name) == "vanished";
            if (vanished && how == ReloadPath::ChangedOnDiskBar) {
                const QList<MessageBar*> told = bars(view, "FileReloadMessage");
                ASSERT_EQ(told.size(), 1) << label;
                EXPECT_TRUE(barText(told.first()).contains("moved or deleted")) << label;
                EXPECT_TRUE(bars(view, "FileErrorMessage").isEmpty()) << label;
            } else if (!(how == ReloadPath::Reload && vanished)) {
                const QList<MessageBar*> errors = bars(view, "FileErrorMessage");
                ASSERT_EQ(errors.size(), 1) << label;
                EXPECT_TRUE(barText(errors.first()).contains(QString::fromLatin1(breakage.reason)))
                    << label << ": " << barText(errors.first()).toStdString();
            }
            for (int step = 0; step < 3; ++step) {
                ASSERT_TRUE(view->canUndo()) << label << " step " << step;
                view->undo();
            }
            EXPECT_EQ(text(view), "on disk\n") << label;
            EXPECT_FALSE(view->canUndo()) << label << ": the reload left an undo step";

            ::chmod(QFile::encodeName(path).constData(), 0644);
            ModalDialogCloser closer;
            view->group()->closeView(view, true);
            QTest::qWait(20);
        }
    }
}
