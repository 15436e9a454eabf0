// A person arranges views of files in groups and splits, quits (saving at the question when the
// text was changed) and starts again: the window the program builds from its reopen history
// shows every view with the file's text and its caret where it was, and Save and F5 work in
// each of them.
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "kit/ScriptConversions.h"
#include "support/InkPixels.h"
#include "support/MessageBoxes.h"
#include "support/ModalDialogCloser.h"

#include <algorithm>
#include <functional>

namespace {

// One view as the test reads it: its file and its caret.
struct ViewRecord
{
    QString url;
    qlonglong caret = 0;
};

class RestoreSplitsWindowTest : public ShippedKeysFixture
{
protected:
    ~RestoreSplitsWindowTest() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }

    QString writeFile(const QString& name, const QByteArray& text)
    {
        const QString file = dir.filePath(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return QString();
        return file;
    }

    // Every editor view of the window, group by group (breadth first), tab by tab.
    QList<EditorView*> editorViews() const
    {
        QList<EditorView*> list;
        for (KitGroup* group : kit->groups()) {
            for (int i = 0; i < group->count(); ++i) {
                if (auto* editor = dynamic_cast<EditorView*>(group->viewAt(i)))
                    list.append(editor);
            }
        }
        return list;
    }

    // Quits as a person does (Save at the question) and starts again from the history the
    // program wrote: the new window, shown, with each group's current view loaded.
    bool restart()
    {
        {
            BoxAnswerer save(QMessageBox::Save);
            if (!window->close())
                return false;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        app()->saveReopenHistory();
        app()->forgetWindowStates();
        if (!app()->restoreReopenHistory() || app()->windows().size() != 1)
            return false;
        window = app()->windows().front();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        if (!kit || !QTest::qWaitForWindowExposed(window))
            return false;
        window->activateWindow();
        return QTest::qWaitFor([this] {
            for (KitGroup* group : kit->groups()) {
                KitView* current = group->currentView(false);
                if (!current || !current->isLoaded())
                    return false;
            }
            return true;
        }, 10000);
    }

    // Shows view (its tab, loading it) and waits until its text has the keys.
    bool showWithKeys(EditorView* shown)
    {
        if (!shown->activate())
            return false;
        shown->setFocus();
        return QTest::qWaitFor([&] { return shown->isLoaded() && shown->editor()->hasFocus(); }, 10000);
    }

    // Whether the view's text area shows painted text in its first lines.
    bool paintsText(EditorView* shown) const
    {
        QWidget* area = shown->editor();
        const QImage picture = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return inkPixels(picture, QRect(0, 0, picture.width(), std::min(picture.height(), 40))) > 50;
    }
};

} // namespace

TEST_F(RestoreSplitsWindowTest, EveryViewOfASplitComesBackWithItsTextAndCaretAndSavesAndReloads)
{
    const QByteArray text = "first line of the shared file\nsecond line\nthird line\nfourth line\n";
    const struct
    {
        const char* name;
        int views;
        std::function<bool(EditorWindow*, EditorView*, const QString& other)> arrange;
    } layouts[] = {
        {"one view", 1, [](EditorWindow*, EditorView*, const QString&) { return true; }},
        {"split right", 2,
         [](EditorWindow* kit, EditorView* first, const QString&) { return kit->splitView(Qt::Horizontal, first).isValid(); }},
        {"split down", 2,
         [](EditorWindow* kit, EditorView* first, const QString&) { return kit->splitView(Qt::Vertical, first).isValid(); }},
        {"three views", 3,
         [](EditorWindow* kit, EditorView* first, const QString&) {
             KitView* right = kitViewFromVariant(kit->splitView(Qt::Horizontal, first));
             return right && kit->splitView(Qt::Vertical, right).isValid();
         }},
        {"two groups", 3,
         [](EditorWindow* kit, EditorView* first, const QString& other) {
             // The second group shows another file, with a view of the first behind it.
             KitView* right = kitViewFromVariant(kit->splitView(Qt::Horizontal, first));
             return right && kit->openUrl(other, right->group(), true, QStringLiteral("Last"));
         }},
    };
    for (const auto& layout : layouts) {
        for (const bool modified : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (modified ? ", modified" : ", clean"));
            ASSERT_NE(openView(QStringLiteral("shared.txt"), text), nullptr);
            const QString other = writeFile(QStringLiteral("other.txt"), "the other file\n");
            ASSERT_TRUE(layout.arrange(kit, view(), other));
            QList<EditorView*> views = editorViews();
            ASSERT_EQ(views.size(), layout.views);
            if (modified) {
                ASSERT_TRUE(showWithKeys(views.front()));
                views.front()->setSelection(0, 0);
                QTest::keyClicks(views.front()->editor(), QStringLiteral("new "));
                ASSERT_TRUE(views.front()->isModified());
            }
            // Each view's caret on a line of its own.
            QList<ViewRecord> before;
            for (int i = 0; i < views.size(); ++i) {
                ASSERT_TRUE(showWithKeys(views[i]));
                const qlonglong caret = std::min(views[i]->lineStart(std::min(i + 1, views[i]->lineCount() - 1)) + 2,
                                                 views[i]->length());
                views[i]->setSelection(caret, caret);
                before.append({views[i]->url(), caret});
            }
            const QByteArray saved = (modified ? "new " : "") + text;

            ASSERT_TRUE(restart());
            EXPECT_EQ(TestProfile::read(path), saved) << "the question's Save did not write the file";
            views = editorViews();
            ASSERT_EQ(views.size(), before.size());
            for (int i = 0; i < views.size(); ++i) {
                SCOPED_TRACE(i);
                EditorView* shown = views[i];
                ASSERT_TRUE(showWithKeys(shown));
                const QByteArray onDisk = TestProfile::read(before[i].url);
                EXPECT_EQ(shown->url(), before[i].url);
                EXPECT_EQ(shown->subData(0, shown->length()), onDisk);
                EXPECT_NE(shown->state(), QStringLiteral("Error"));
                EXPECT_TRUE(paintsText(shown)) << "the view shows no text";
                EXPECT_EQ(shown->selectionStartP(), before[i].caret);
                EXPECT_EQ(shown->selectionEndP(), before[i].caret);
            }
            // Typing and Ctrl+S write the file; F5 reads it back into every view of it.
            for (int i = 0; i < views.size(); ++i) {
                SCOPED_TRACE(i);
                EditorView* shown = views[i];
                ASSERT_TRUE(showWithKeys(shown));
                QTest::keyClicks(shown->editor(), QStringLiteral("+"));
                QTest::keyClick(shown->editor(), Qt::Key_S, Qt::ControlModifier);
                const QByteArray expected = shown->subData(0, shown->length());
                EXPECT_TRUE(QTest::qWaitFor([&] { return TestProfile::read(before[i].url) == expected; }, 5000))
                    << "Ctrl+S wrote nothing";
                EXPECT_FALSE(shown->isModified());
                QTest::keyClick(shown->editor(), Qt::Key_F5);
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown->isLoaded(); }, 5000));
                EXPECT_EQ(shown->subData(0, shown->length()), expected);
            }
            closeAllWindows();
            app()->forgetWindowStates();
        }
    }
}
