// The fold margin of a C/C++ file in a real window: boxed markers at block headers, a click on
// a marker folds and unfolds, Ctrl folds every block, and a double click on folded text opens it.
#include "LangWindow.h"
#include "editor/EngineMessages.h"

#include "../CppBlocks.h"

using namespace LangWindow;

namespace {

using CppBlocks::Source;

struct FoldWindow : SchemeWindow
{
    FoldWindow() : SchemeWindow(QStringLiteral("C/C++"))
    {
        open(Source);
        edit->send(Message::setMargin, QVariantMap{{QStringLiteral("name"), QByteArray("folds")},
                                      {QStringLiteral("type"), QStringLiteral("fold")},
                                      {QStringLiteral("width"), Width},
                                      {QStringLiteral("visible"), true}});
        settle();
    }
    int64_t displayLines() const { return engine()->displayLines().lineCount(); }
    bool collapsed(int64_t displayLine) const { return (engine()->FoldStateOfLine(displayLine, true) & 0xC) == 0xC; }
    // The fold margin's cell of a display line, and the pixels drawn in it.
    QRect cell(int64_t displayLine) const { return QRect(0, int(top(displayLine)), Width, lineHeight()); }
    int markerInk(const QImage& image, int64_t displayLine) const
    {
        return ink(image, cell(displayLine), background("margin.fold"));
    }
    QPoint marker(int64_t displayLine) const { return cell(displayLine).center(); }
    QWidget* viewport() const { return edit->editor()->viewport(); }

    static constexpr int Width = 16;
};

} // namespace

TEST(FoldMarginWindow, MarkersAtHeadersAndAClickFoldsAndUnfolds)
{
    FoldWindow w;
    ASSERT_EQ(w.displayLines(), 9);
    QImage image = w.grab();
    const int header = w.markerInk(image, 5);
    EXPECT_GE(header, 20) << "a boxed marker at the header of g";
    EXPECT_GE(w.markerInk(image, 0), 20);
    EXPECT_EQ(w.markerInk(image, 8), 0) << "nothing beside a line outside every block";
    // Inside the expanded box only the minus is drawn: its middle column is blank above the bar.
    const QPoint centre = w.marker(5);
    EXPECT_GT(w.markerInk(image, 5), 0);
    EXPECT_EQ(ink(image, QRect(centre.x(), centre.y() - 3, 1, 2), w.background("margin.fold")), 0) << "a minus, no plus";

    // A click on the marker folds the block into its header line.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.marker(5));
    ASSERT_TRUE(settles([&] { return w.displayLines() == 9 - 2; }));
    EXPECT_TRUE(w.collapsed(5));
    image = w.grab();
    EXPECT_GT(w.markerInk(image, 5), header * 3 / 2) << "the collapsed marker is a filled box";
    // The lines of the body are gone: the row after the header holds the empty last line.
    const QColor plain = w.foreground("text.default");
    EXPECT_EQ(glyphs(image, QRect(FoldWindow::Width + 1, int(w.top(6)), 300, w.lineHeight()), plain), 0);
    // The hidden text is drawn as the region's title in the folded style.
    const int64_t hidden = w.at("{", int(w.at("int g")));
    const QRect title(int(w.x(hidden)), int(w.top(5)), 5 * int(w.engine()->AverageCharWidth()), w.lineHeight());
    EXPECT_GE(glyphs(image, title, w.foreground("text.folded")), 3) << "the title \"{...}\"";
    EXPECT_EQ(glyphs(image, title, plain), 0);

    // A second click opens it again.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.marker(5));
    ASSERT_TRUE(settles([&] { return w.displayLines() == 9; }));
    image = w.grab();
    EXPECT_FALSE(w.collapsed(5));
    EXPECT_LT(w.markerInk(image, 5), header * 3 / 2);
    EXPECT_GE(dark(image, w.cells(w.at("y();"), 1)), 2) << "the body is painted again";
}

TEST(FoldMarginWindow, CtrlClickFoldsEveryBlockAndADoubleClickOnFoldedTextOpensIt)
{
    FoldWindow w;
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::ControlModifier, w.marker(1));
    ASSERT_TRUE(settles([&] { return w.displayLines() == 3; })) << "f and g each fold into their header";
    EXPECT_TRUE(w.collapsed(0));
    EXPECT_TRUE(w.collapsed(1));
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::ControlModifier, w.marker(1));
    ASSERT_TRUE(settles([&] { return w.displayLines() == 9; }));

    // Fold g, then double-click its title.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.marker(5));
    ASSERT_TRUE(settles([&] { return w.collapsed(5); }));
    const int64_t hidden = w.at("{", int(w.at("int g")));
    const QPoint title(int(w.x(hidden)) + 2, int(w.top(5)) + w.lineHeight() / 2);
    doubleClick(w.viewport(), title);
    EXPECT_TRUE(settles([&] { return w.displayLines() == 9; })) << "the double click opened the block";
    EXPECT_FALSE(w.collapsed(5));
}
