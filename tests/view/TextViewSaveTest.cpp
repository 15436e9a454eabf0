// Saving from the text widget to real files, its error bars, and the search pane's requests.
#include "TextViewFixture.h"

#include "services/CGlobalConfig.h"
#include "regex/Grep.h"
#include "regex/RegexLibrary.h"
#include "support/QtPrinters.h"
#include "widgets/MessageBar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker text keeps a missing file apart from an empty one, so a check for empty content
    // cannot pass when nothing was written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The bars of a view that are still open, with their text.
QList<MessageBar*> openBars(TextView& view)
{
    QList<MessageBar*> bars;
    // A bar that is closing can still be a child of the view, so being found is not enough to
    // count as open.
    for (MessageBar* bar : view.findChildren<MessageBar*>()) {
        if (!bar->isClosing())
            bars.append(bar);
    }
    return bars;
}

QString barText(MessageBar* bar)
{
    // The icon is a label as well and has to be passed over by name. A bar without another label
    // gives a null string.
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("IconLabel"))
            return label->text();
    }
    return QString();
}

class TextViewSave : public ::testing::Test
{
protected:
    // The profile is loaded before the test body runs, so views find their configuration when they
    // are made. The files written by the tests go away with the temporary directory.
    TextViewSave() { profile.load(); }
    QString path(const QString& name) const { return dir.filePath(name); }

    TestProfile profile;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TextViewSave, SaveAsMarksSavedAndACopyLeavesTheDocumentModified)
{
    TextEdit view;
    setEditText(&view, "");
    view.insert(0, QStringLiteral("first\nsecond\n"));
    ASSERT_TRUE(view.isModified());

    // Blanks around the address are removed before the file is opened, and the cleaned path is
    // what comes back.
    EXPECT_EQ(view.saveCopyAs(QStringLiteral("  ") + path("copy.txt") + QStringLiteral(" ")), path("copy.txt"));
    EXPECT_EQ(readFile(path("copy.txt")), QByteArray("first\nsecond\n"));
    EXPECT_TRUE(view.isModified());

    EXPECT_EQ(view.saveAs(path("saved.txt")), path("saved.txt"));
    EXPECT_EQ(readFile(path("saved.txt")), QByteArray("first\nsecond\n"));
    EXPECT_FALSE(view.isModified());

    // The anchor lies behind the caret, so this also covers a backward selection. Positions 6 to 9
    // of "first\nsecond\n" hold "sec".
    view.setSelection(9, 6);
    EXPECT_EQ(view.saveSelectionAs(path("part.txt")), path("part.txt"));
    EXPECT_EQ(readFile(path("part.txt")), QByteArray("sec"));
    view.setSelection(3, 3);
    // An empty selection is no failure: it writes an empty file and returns its path.
    EXPECT_EQ(view.saveSelectionAs(path("empty.txt")), path("empty.txt"));
    EXPECT_EQ(readFile(path("empty.txt")), QByteArray());
}

TEST_F(TextViewSave, AFailedSaveShowsOneEscapedErrorBar)
{
    // The slash in "<b>x</b>" splits the address into a directory "<b>x<" and a file "b>". A plain
    // file already has the directory's name, so the save has to fail, and the address contains
    // markup that the bar must escape.
    QFile blocker(path("<b>x<"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = path("<b>x</b>");

    KitTextEdit kitView;
    TextEdit plainView;
    // The same checks run for a view that is also a kit view and for a plain one. The cast gives
    // both list elements the same pointer type, which the braced list needs.
    for (TextEdit* view : {static_cast<TextEdit*>(&kitView), &plainView}) {
        setEditText(view, "");
        view->insert(0, QStringLiteral("text"));
        EXPECT_EQ(view->saveAs(bad), QString());
        EXPECT_TRUE(view->isModified()) << "nothing was saved";
        QList<MessageBar*> bars = openBars(*view);
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars.first()->id(), QStringLiteral("FileErrorMessage"));
        const QString text = barText(bars.first());
        EXPECT_TRUE(text.startsWith(QStringLiteral("<b>Save file failed!</b><br>"))) << text.toStdString();
        // The address must appear as "&lt;b&gt;x&lt;/b&gt;"; unescaped, the label would show a
        // bold x.
        EXPECT_TRUE(text.contains(bad.toHtmlEscaped() + QStringLiteral(":<br>"))) << text.toStdString();
        EXPECT_EQ(view->layout()->indexOf(bars.first()), 0) << "the bar sits above the text";

        // A second failure replaces the bar; a success closes it.
        EXPECT_EQ(view->saveCopyAs(bad), QString());
        const QList<MessageBar*> again = openBars(*view);
        ASSERT_EQ(again.size(), 1);
        EXPECT_NE(again.first(), bars.first());
        EXPECT_EQ(view->saveAs(path("fine.txt")), path("fine.txt"));
        EXPECT_TRUE(openBars(*view).isEmpty());
    }
}

TEST_F(TextViewSave, AnEmptyAddressAsksTheMainWindowsDialog)
{
    ScriptedMainWindow window;
    // The kit belongs to the window and the view to the kit, so both are allocated with new and
    // are deleted when the window on the stack goes.
    FakeKitWindow* kit = new FakeKitWindow(&window);
    TextEdit* view = new TextEdit(kit);
    setEditText(view, "dialog");

    // The scripted answer is still an empty list, which stands for a cancelled dialog. It gives an
    // empty path and no error bar.
    EXPECT_EQ(view->save(), QString()) << "a cancelled dialog saves nothing";
    EXPECT_EQ(window.dialogs, 1);
    EXPECT_TRUE(openBars(*view).isEmpty());
    EXPECT_EQ(window.lastAcceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(window.lastFileMode, QFileDialog::AnyFile);
    EXPECT_EQ(window.lastPath, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(window.lastFilter, QStringLiteral("Text Files (*.txt)"));
    EXPECT_TRUE(window.lastFilters.endsWith(QStringLiteral("All Files (*)")));

    window.answer = QStringList{path("chosen.txt")};
    EXPECT_EQ(view->saveAs(), path("chosen.txt"));
    EXPECT_EQ(readFile(path("chosen.txt")), QByteArray("dialog"));
    EXPECT_FALSE(view->isModified());

    TextEdit alone;
    EXPECT_EQ(alone.save(), QString()) << "without a main window there is no dialog";
}

TEST_F(TextViewSave, UnifyingLineEndsOnSaveChangesTheDocumentToo)
{
    TestProfile unify;
    // The two keys disagree on purpose. A look-up with the kit prefix would find false and leave
    // the line ends alone, so the converted file shows that saving reads the global key.
    unify.writeGlobal(QStringLiteral("velm.config"), R"({ "text.unifyEolOnSave" : true, "editor.text.unifyEolOnSave" : false })");
    unify.load();
    FakeKitWindow kit;
    TextEdit* view = new TextEdit(&kit);
    setEditText(view, "a\r\nb\rc\n");
    view->setEol(Orsk::CRLF);
    // The text holds all three kinds of line end, and each becomes "\r\n". Even saving a copy
    // converts the open document, not just the file.
    EXPECT_EQ(view->saveCopyAs(path("unified.txt")), path("unified.txt"));
    EXPECT_EQ(readFile(path("unified.txt")), QByteArray("a\r\nb\r\nc\r\n")) << "the exact key, without the kit's";
    EXPECT_EQ(textOf(view), QStringLiteral("a\r\nb\r\nc\r\n"));
}

TEST_F(TextViewSave, FindAllWithSeveralMatchesTurnsOnMultipleCarets)
{
    // The regular expression library has to be set up before runSearch compiles a pattern.
    initializeRegexLibrary();
    struct Case {
        const char* text;
        int carets;
        bool paneHidden;
    };
    // Only the case with several matches gets more than one caret and hides the pane. With one
    // match or none there is a single caret and the pane is not touched.
    const Case cases[] = {{"ab xx ab xx ab", 3, true}, {"ab xx", 1, false}, {"xx", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeKitWindow kit;
        auto* view = new CountingTextEdit(&kit);
        setEditText(view, c.text);
        view->setSelection(0, 0);
        // Setting up the text sends messages too; they are dropped so that 20171 can only come
        // from the search.
        view->clear();
        Grep request;
        request.text = QStringLiteral("ab");
        request.options = Grep::CaseSensitive;
        request.action = 2;
        request.count = 9;
        view->runSearch(&request);
        EXPECT_EQ(view->selectionCount(), c.carets);
        // This asks whether the id was sent at all, since a map holds a key at most once; it does
        // not check how often.
        EXPECT_EQ(view->counts.count(20171) == 1, c.paneHidden);
        EXPECT_EQ(kit.panes, c.paneHidden ? QStringList{QStringLiteral("SearchPane 0")} : QStringList());
    }
}
