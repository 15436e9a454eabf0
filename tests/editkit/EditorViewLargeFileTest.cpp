// Editor views over documents held in the large-file store (files at or above the huge-file
// threshold, whose least is 20 MiB).
#include "EditorViewFixture.h"
#include "editkit/FileReader.h"

#include <QProgressBar>

namespace {

class EditorViewLargeFileTest : public EditorViewFixture
{
protected:
    // A file just above the threshold, lines of 64 bytes numbered so any misplaced piece shows.
    QByteArray largeText(char tag) const
    {
        QByteArray text;
        const int lines = int(FileReader::ProgressFloor / 64) + 4096;
        text.reserve(lines * 64);
        for (int i = 0; i < lines; ++i) {
            QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ' + tag;
            line += QByteArray(62 - line.size(), '.') + "\r\n";
            text += line;
        }
        return text;
    }

    EditorView* openLarge(const QString& path, const QByteArray& bytes)
    {
        writeFile(path, bytes);
        EditorView* view = open(path);
        EXPECT_TRUE(view && view->isHugeFile());
        EXPECT_TRUE(view && view->length() == bytes.size());
        return view;
    }
};

} // namespace

TEST_F(EditorViewLargeFileTest, ModifiedDocumentAsksBeforeItsReloadThatCannotBeUndone)
{
    const QString path = file("big.log");
    EditorView* view = openLarge(path, largeText('a'));
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("edit "));
    QTest::qWait(100);

    // Another program replaces the file (its own save: a new file renamed over it).
    shell(QStringLiteral("cp '%1' '%1.new' && printf 'tail\\n' >> '%1.new' && mv '%1.new' '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return !bars(view, "FileReloadMessage").isEmpty(); }));
    EXPECT_TRUE(view->subData(0, 5) == "edit ") << "reloaded without asking";
    click(bars(view, "FileReloadMessage").first(), QDialogButtonBox::No);
    QTest::qWait(50);
    EXPECT_EQ(view->subData(0, 5), "edit ");
    EXPECT_TRUE(view->isModified());

    // Saved over the file another program replaced, once the user agrees to replace it: the
    // store still reads the old one, and the file now holds the document.
    {
        MessageBoxAnswer agree(QMessageBox::Save);
        EXPECT_EQ(view->save(), path) << barText(bars(view, "FileErrorMessage").value(0)).toStdString();
        ASSERT_EQ(agree.texts.size(), 1);
        EXPECT_TRUE(agree.texts.first().contains("has changed on disk")) << agree.texts.first().toStdString();
    }
    EXPECT_EQ(readAll(path), "edit " + largeText('a'));
    ASSERT_TRUE(waitFor([view] { return !view->isModified() && view->state() == "Saved"; }));

    // Unmodified, the next change reloads at once and says undo is not possible.
    QTest::qWait(100);
    const QByteArray replaced = largeText('b');
    writeFile(path + ".new", replaced);
    shell(QStringLiteral("mv '%1.new' '%1'").arg(path));
    ASSERT_TRUE(waitFor([view, &replaced] {
        return view->isLoaded() && view->length() == replaced.size()
            && view->subData(replaced.size() - 64, replaced.size()) == replaced.right(64);
    }));
    EXPECT_TRUE(barText(bars(view, "FileReloadMessage").value(0)).contains("NOT"));
    EXPECT_FALSE(view->canUndo());

    // The watch follows the new file, not the one the store read before.
    QTest::qWait(100);
    const QByteArray third = largeText('c');
    writeFile(path + ".new", third);
    shell(QStringLiteral("mv '%1.new' '%1'").arg(path));
    ASSERT_TRUE(waitFor([view, &third] {
        return view->isLoaded() && view->subData(third.size() - 64, third.size()) == third.right(64);
    }));
}

TEST_F(EditorViewLargeFileTest, DeletedFileKeepsItsTextAndSavesItBackWhole)
{
    const QString path = file("keep.log");
    const QByteArray original = largeText('k');
    EditorView* view = openLarge(path, original);
    ASSERT_NE(view, nullptr);
    QTest::qWait(100);
    shell(QStringLiteral("rm '%1'").arg(path));
    ASSERT_TRUE(waitFor([view] { return view->state() == "Error"; }));
    EXPECT_EQ(view->length(), original.size());
    EXPECT_EQ(view->subData(original.size() - 64, original.size()), original.right(64));

    // The store still reads the unlinked file: saving in place writes all of it back.
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(readAll(path), original);
    view->insert(64, QStringLiteral("x"));
    EXPECT_EQ(view->save(), path);
    QByteArray edited = original;
    edited.insert(64, 'x');
    EXPECT_EQ(readAll(path), edited);
    EXPECT_EQ(view->subData(0, view->length()), edited);
}

TEST_F(EditorViewLargeFileTest, LoadShowsItsProgressInMiBUntilItEnds)
{
    const QString path = file("progress.log");
    const QByteArray bytes = largeText('p');
    writeFile(path, bytes);

    // Bars come and go between two looks at the view: the view's children are watched instead.
    struct Watch : QObject
    {
        int maximum = -1;
        int value = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (auto* bar = qobject_cast<QProgressBar*>(watched)) {
                maximum = std::max(maximum, bar->maximum());
                value = std::max(value, bar->value());
            } else if (event->type() == QEvent::ChildAdded) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->objectName().isEmpty() || child->objectName() == "FileLoadProgressBar")
                    child->installEventFilter(this);
            }
            return false;
        }
    } watch;
    auto* view = dynamic_cast<EditorView*>(kit->openUrl(path, nullptr, false, QStringLiteral("Last")));
    ASSERT_NE(view, nullptr);
    view->installEventFilter(&watch);
    view->ensureLoaded();
    ASSERT_TRUE(waitFor([view] { return view->isLoaded(); }));
    QTest::qWait(50);
    EXPECT_EQ(watch.maximum, int(bytes.size() >> 20));
    EXPECT_EQ(watch.value, int(bytes.size() >> 20));
    EXPECT_EQ(view->findChild<QProgressBar*>("FileLoadProgressBar"), nullptr);
    EXPECT_EQ(view->subData(0, 64), bytes.left(64));
}
