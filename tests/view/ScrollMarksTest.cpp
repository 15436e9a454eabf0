// The scroll bar's marks picture: its geometry, and changed lines and named mark sets of a real
// document drawn into their columns.
#include "MarginTesting.h"
#include "editor/EngineMessages.h"

#include "document/LineChangeStates.h"
#include "view/ScrollMarks.h"

#include <QPixmap>

#include <gtest/gtest.h>

TEST(ScrollMarks, GeometryGroupsLinesThatShareAMark)
{
    // 1,000,000 lines on a 500-pixel groove: 3-pixel marks, 6000 lines a mark.
    const ScrollMarks::Geometry large = ScrollMarks::geometry(15, 500, 1000000, 40, 1.0);
    EXPECT_DOUBLE_EQ(large.markHeight, 3.0);
    EXPECT_EQ(large.group, 6000);
    EXPECT_DOUBLE_EQ(large.columnWidth, 5.0);
    // Shorter than a page: marks a page row high, one line each.
    const ScrollMarks::Geometry shortDocument = ScrollMarks::geometry(15, 400, 10, 40, 1.0);
    EXPECT_DOUBLE_EQ(shortDocument.markHeight, 10.0);
    EXPECT_EQ(shortDocument.group, 1);
    // At scale 2 the least height doubles.
    EXPECT_DOUBLE_EQ(ScrollMarks::geometry(15, 500, 1000000, 40, 2.0).markHeight, 6.0);
}

TEST(ScrollMarks, ChangedLinesAndMarkSetsInTheirColumns)
{
    MarginEngine fixture;
    fixture.setText(MarginEngine::numbered(100));
    Document& document = *fixture.engine.document();
    document.ClearChangeMarks();
    document.InsertText(document.LineStart(50), "x", 1); // changed, not saved
    document.SetScrollbarMarks(QStringLiteral("found"), QStringLiteral("grep.mark"),
                               {QVariant(qlonglong(document.LineStart(80)))});

    const QSize size(30, 404);
    const QPixmap pixmap = fixture.engine.send(Message::marksPixmap, QSizeF(size)).value<QPixmap>();
    ASSERT_EQ(pixmap.size(), size);
    const QImage image = pixmap.toImage();
    const int64_t n = fixture.engine.displayLines().lineCount();
    const int changedY = int(404.0 * 50 / double(n)) + 1;
    EXPECT_EQ(QColor(image.pixel(2, changedY)), ViewTheme::background("line.unsaved"));
    EXPECT_EQ(qAlpha(image.pixel(2, changedY - 8)), 0) << "unchanged lines are transparent";
    EXPECT_EQ(qAlpha(image.pixel(15, changedY)), 0) << "no change mark in the middle column";

    const int markY = int(404.0 * 80 / double(n)) + 1;
    EXPECT_EQ(QColor(image.pixel(25, markY)), ViewTheme::decoration(ViewTheme::indexOf("grep.mark")))
        << "a mark set's first colour: the decoration foreground";
    EXPECT_EQ(qAlpha(image.pixel(25, changedY)), 0);

    // After a save the same line shows the saved colour.
    document.MarkAllLinesSaved();
    const QImage saved = fixture.engine.send(Message::marksPixmap, QSizeF(size)).value<QPixmap>().toImage();
    EXPECT_EQ(QColor(saved.pixel(2, changedY)), ViewTheme::background("line.saved"));
}

// A script's addScrollbarMark names lines: each marks its line, lines outside the document are
// dropped, and removing the set by its name takes its marks away.
TEST(ScrollMarks, ANamedSetOfLinesFromAScriptShowsItsTicks)
{
    MarginEngine fixture;
    fixture.setText(MarginEngine::numbered(100));
    const QSize size(30, 404);
    const int64_t n = fixture.engine.displayLines().lineCount();
    const auto markY = [n](int line) { return int(404.0 * line / double(n)) + 1; };
    const QColor tick = ViewTheme::decoration(ViewTheme::indexOf("grep.mark"));
    const auto picture
        = [&] { return fixture.engine.send(Message::marksPixmap, QSizeF(size)).value<QPixmap>().toImage(); };

    fixture.engine.send(Message::addScrollbarMark, QVariantList{QStringLiteral("todo"), QStringLiteral("grep.mark")},
                        QVariantList{qulonglong(20), qulonglong(70), qulonglong(5000), QStringLiteral("x")});
    const QImage marked = picture();
    EXPECT_EQ(QColor(marked.pixel(25, markY(20))), tick);
    EXPECT_EQ(QColor(marked.pixel(25, markY(70))), tick);
    EXPECT_EQ(qAlpha(marked.pixel(25, markY(45))), 0);
    ASSERT_EQ(fixture.engine.document()->scrollbarMarks.size(), 1);

    fixture.engine.send(Message::removeScrollbarMark, QStringLiteral("todo"));
    EXPECT_EQ(qAlpha(picture().pixel(25, markY(20))), 0);
}

TEST(ScrollMarks, EmptySizesGiveEmptyPictures)
{
    MarginEngine fixture;
    fixture.setText(MarginEngine::numbered(10));
    EXPECT_TRUE(fixture.engine.send(Message::marksPixmap, QSizeF(0, 0)).value<QPixmap>().isNull());
    const QPixmap flat = fixture.engine.send(Message::marksPixmap, QSizeF(20, 0)).value<QPixmap>();
    EXPECT_EQ(flat.height(), 0);
    EXPECT_TRUE(fixture.engine.send(Message::marksPixmap, QSizeF(-5, 100)).value<QPixmap>().isNull());
    const QPixmap huge = fixture.engine.send(Message::marksPixmap, QSizeF(1e9, 1e9)).value<QPixmap>();
    EXPECT_LE(huge.width(), 512) << "bounded";
}

TEST(ScrollMarks, AMillionLinesMarkTheirFewChangedLinesInTheirGroups)
{
    MarginEngine fixture;
    fixture.setText(std::string(1000000, '\n'));
    Document& document = *fixture.engine.document();
    ASSERT_TRUE(document.lineStates->InRunForm());
    document.ClearChangeMarks();
    for (const int64_t line : {250000, 250001, 750000})
        document.InsertText(document.LineStart(line), "x", 1);

    const double height = 500;
    const QImage image = fixture.engine.send(Message::marksPixmap, QSizeF(15, height)).value<QPixmap>().toImage();
    const int64_t n = fixture.engine.displayLines().lineCount();
    for (const int64_t line : {250000, 750000}) {
        const int y = int(height * double(line) / double(n)) + 1;
        EXPECT_EQ(QColor(image.pixel(2, y)), ViewTheme::background("line.unsaved")) << line;
    }
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        marked += qAlpha(image.pixel(2, y)) != 0;
    // One 3-pixel mark for each group with a change: two groups.
    EXPECT_EQ(marked, 6);
}
