// What a person sees in the program's own window on a real display at 1600×1000: a C++ file in
// the light theme, a long Markdown file wrapped at words in the dark theme, a binary file in hex
// view and a window of twelve tabs. Each scene is checked for what a glance would notice and
// saved as a screenshot to be looked at.
#include "app/SuperApplication.h"
#include "editkit/CEditorConfig.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/ReaderTesting.h"
#include "editor/EngineMessages.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/ModalDialogCloser.h"
#include "support/SourceTree.h"
#include "view/EngineEditBase.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The colours of the pixels in area that differ clearly from its most common colour.
QSet<QRgb> inkColours(const QImage& image, const QRect& area, QRgb* background = nullptr)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    if (background)
        *background = most;
    QSet<QRgb> ink;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Antialiased edges blend into the background; a colour used over many pixels is a
        // glyph's own colour.
        if (it.key() != most && it.value() > 40 && qAbs(qGray(it.key()) - qGray(most)) > 60)
            ink.insert(it.key());
    }
    return ink;
}

// How many clearly different hues the area's saturated pixels show: the colours of a grammar.
int hues(const QImage& image, const QRect& area)
{
    QHash<int, int> counts; // per 30-degree hue sector
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour(image.pixel(x, y));
            if (colour.hsvSaturation() > 100 && colour.value() > 60)
                ++counts[colour.hsvHue() / 30];
        }
    }
    int sectors = 0;
    for (int pixels : counts)
        sectors += pixels > 40;
    return sectors;
}

const char kCppText[] = R"(// Counts the words of a file and prints the most frequent ones.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kShown = 10;

struct Count
{
    std::string word;
    int times = 0;
};

std::vector<Count> countWords(std::istream& in)
{
    std::map<std::string, int> seen;
    std::string word;
    while (in >> word)
        ++seen[word];
    std::vector<Count> counts;
    for (const auto& [text, times] : seen)
        counts.push_back({text, times});
    std::sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) {
        return a.times != b.times ? a.times > b.times : a.word < b.word;
    });
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: words FILE\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::vector<Count> counts = countWords(file);
    for (int i = 0; i < kShown && i < int(counts.size()); ++i)
        std::cout << counts[i].times << '\t' << counts[i].word << '\n';
    return 0;
}
)";

QByteArray markdownText()
{
    QByteArray text = "# Notes on the garden\n\n";
    const QByteArray paragraph =
        "The beds along the south wall get the most light in spring, so the early vegetables go "
        "there: peas on the trellis, lettuce in the shade they cast, and radishes wherever a gap "
        "opens. Water in the *morning*, never at noon, and keep a `log` of what was sown and when. ";
    for (int i = 1; i <= 6; ++i) {
        text += "## Bed " + QByteArray::number(i) + "\n\n";
        text += paragraph.repeated(2) + "\n\n";
        text += "- [x] dig and rake\n- [ ] sow the **second** row\n\n";
    }
    return text;
}

class ShowcaseWindowTest : public AppWindowsFixture
{
protected:
    ShowcaseWindowTest()
    {
        EditorView::registerViewType();
        // The test profile has no schemes of its own: the shipped ones come from the tree.
        CEditorConfig* catalogue = CEditorConfig::instance();
        for (const char* scheme : {"Cpp", "Markdown"}) {
            catalogue->parseSchemeFile(sourceTreePath(QStringLiteral("resources/Editor/Schemes/")) + scheme,
                                       QString::fromLatin1(scheme));
        }
        window = app()->openWindow();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        window->resize(1600, 1000);
        window->activateWindow();
    }
    ~ShowcaseWindowTest() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }

    EditorView* openFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        kit->open(path, true, QStringLiteral("Last"), nullptr);
        auto* view = dynamic_cast<EditorView*>(kit->currentView(false));
        if (view && !QTest::qWaitFor([view] { return view->isLoaded(); }, 10000))
            ADD_FAILURE() << name.toStdString() << " did not load";
        return view;
    }

    // The window's picture once it has held still for a moment (colouring and layout settle
    // after the first paint), saved under name. The carets stop blinking first: a blinking caret
    // changes the picture every half second, and the picture would never hold still.
    QImage screenshot(const QString& name)
    {
        for (EditorView* view : window->findChildren<EditorView*>())
            view->editor()->send(Message::setCaretBlink, false);
        QImage shot = grab();
        int unchanged = 0;
        for (int i = 0; unchanged < 5 && i < 200; ++i) {
            QTest::qWait(100);
            const QImage next = grab();
            unchanged = next == shot ? unchanged + 1 : 0;
            shot = next;
        }
        EXPECT_EQ(unchanged, 5) << name.toStdString() << ": the window never held still";
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        return shot;
    }

    QImage grab() const
    {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect textArea(EditorView* view) const
    {
        QWidget* text = view->editor();
        return QRect(text->mapTo(window, QPoint(0, 0)), text->size());
    }

    QTemporaryDir dir;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};

} // namespace

TEST_F(ShowcaseWindowTest, CppFileIsColouredByItsGrammar)
{
    ASSERT_NE(kit, nullptr);
    EditorView* view = openFile(QStringLiteral("words.cpp"), kCppText);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app()->setTheme(QStringLiteral("Default"));
    const QImage shot = screenshot(QStringLiteral("showcase-cpp"));
    QRgb background = 0;
    // Comments, keywords, strings, numbers and plain text: several colours, on a light page.
    EXPECT_GE(inkColours(shot, textArea(view), &background).size(), 4);
    EXPECT_GE(hues(shot, textArea(view)), 3);
    EXPECT_GT(qGray(background), 200);
}

TEST_F(ShowcaseWindowTest, MarkdownWrapsAtWordsInTheDarkTheme)
{
    ASSERT_NE(kit, nullptr);
    EditorView* view = openFile(QStringLiteral("garden.md"), markdownText());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(app()->themes().contains(QStringLiteral("Dark")));
    app()->setTheme(QStringLiteral("Dark"));
    window->runAction("velm::wrapWord");
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->wrapMode() == Orsk::WrapMode(2); }, 5000));
    const QImage shot = screenshot(QStringLiteral("showcase-markdown-dark-wrapped"));
    const QRect area = textArea(view);
    QRgb background = 0;
    EXPECT_GE(inkColours(shot, area, &background).size(), 2);
    EXPECT_LT(qGray(background), 80);
    // Wrapped as soon as it is chosen: no line runs past the view, so there is nothing to scroll to.
    EXPECT_FALSE(view->editor()->horizontalScrollBar()->isVisible());
    // The view was at the top of the text, and rewrapping keeps it there.
    EXPECT_EQ(view->send(Message::scrollValue, 2).toLongLong(), 0);
}

TEST_F(ShowcaseWindowTest, BinaryFileInHexView)
{
    ASSERT_NE(kit, nullptr);
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes += QByteArray("\x7f" "ELF and some text after the table\n").repeated(8);
    EditorView* view = openFile(QStringLiteral("table.bin"), bytes);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app()->setTheme(QStringLiteral("Default"));
    if (!view->isHexMode())
        window->runAction("velm::hexView");
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isHexMode(); }, 5000));
    const QImage shot = screenshot(QStringLiteral("showcase-hex"));
    EXPECT_GE(inkColours(shot, textArea(view)).size(), 1);
}

TEST_F(ShowcaseWindowTest, TwelveTabsInOneGroup)
{
    ASSERT_NE(kit, nullptr);
    EditorView* last = nullptr;
    for (int i = 1; i <= 12; ++i) {
        last = openFile(QStringLiteral("chapter-%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                        "Chapter " + QByteArray::number(i) + "\n\nIt was a quiet morning.\n");
        ASSERT_NE(last, nullptr);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app()->setTheme(QStringLiteral("Default"));
    // One tab holds an unsaved change: its tab is marked.
    last->editor()->setFocus();
    QTest::keyClicks(last->editor(), QStringLiteral("Draft. "));
    ASSERT_TRUE(QTest::qWaitFor([last] { return last->state() == "Changed"; }, 5000));
    KitGroup* group = kit->groups().value(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->count(), 12);
    screenshot(QStringLiteral("showcase-twelve-tabs"));
}
