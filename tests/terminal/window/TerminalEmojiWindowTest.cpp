// Emoji sequences on the terminal's grid: an emoji with a skin-tone modifier and emoji joined by
// zero-width joiners are drawn as the one picture they name, inside the cells the emulator gave
// their parts; where no installed font has them, as one replacement character in those cells.
#include "TerminalScreenWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* ChildVariable = "VELM_TEST_WITHOUT_EMOJI_FONT";

// Rows of a letter, an emoji sequence and a letter: the thumbs-up with a medium skin tone (two
// wide parts, columns 1-4), the woman astronaut (woman, joiner, rocket: 1-4) and the family (man,
// joiner, woman, joiner, girl: 1-6; a joiner takes no column, as wcwidth counts it). The font
// draws the family grey.
struct Sequence
{
    const char* name;
    const char* line;
    int cells; // columns 1 .. cells hold the sequence, column cells + 1 the letter after it
    bool inColour;
};
const Sequence Sequences[] = {
    {"thumbs-up with a skin tone", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b", 4, true},
    {"woman astronaut", "c\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80" "d", 4, true},
    {"family", "e\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "f", 6, false},
};

bool coloured(QRgb pixel)
{
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low > 60;
}
bool inked(QRgb pixel) { return qGray(pixel) < 200 || coloured(pixel); }

// What a row's pixels hold between two x edges.
struct Ink
{
    int groups = 0;   // runs of pixel columns with ink, apart from each other
    int coloured = 0; // coloured pixels
    int yellow = 0;   // pixels of the emoji's default yellow skin
};

Ink inkBetween(const QImage& image, int left, int right, int top, int bottom)
{
    Ink ink;
    bool inRun = false;
    for (int x = left; x < right; ++x) {
        bool any = false;
        for (int y = top; y < bottom; ++y) {
            const QRgb pixel = image.pixel(x, y);
            any = any || inked(pixel);
            ink.coloured += coloured(pixel) ? 1 : 0;
            ink.yellow += qRed(pixel) > 220 && qGreen(pixel) > 160 && qBlue(pixel) < 90 ? 1 : 0;
        }
        ink.groups += any && !inRun ? 1 : 0;
        inRun = any;
    }
    return ink;
}

// Prints the sequences on their rows, the cursor away from them, and answers the grabbed view.
QImage drawSequences(TerminalScreenWindow& w)
{
    for (int row = 0; row < int(std::size(Sequences)); ++row) {
        w.emulator.moveCursor(row + 1, 1);
        w.emulator.print(Sequences[row].line);
    }
    w.emulator.moveCursor(5, 1);
    w.show();
    return w.grab();
}

} // namespace

TEST(TerminalEmojiWindow, SequencesAreOnePictureInTheirCells)
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        GTEST_SKIP() << "the colour font is hidden in this run";
    TerminalScreenWindow w(5, 40);
    const QImage image = drawSequences(w);
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-emoji.png")));
    for (int row = 0; row < int(std::size(Sequences)); ++row) {
        const Sequence& sequence = Sequences[row];
        SCOPED_TRACE(sequence.name);
        const int top = w.rowTop(row);
        const int bottom = top + w.lineHeight();
        const Ink inside = inkBetween(image, w.columnLeft(1), w.columnLeft(1 + sequence.cells), top, bottom);
        if (sequence.inColour) {
            EXPECT_GT(inside.coloured, 20) << "drawn from the colour emoji font (fonts-noto-color-emoji)";
        }
        EXPECT_EQ(inside.groups, 1) << "one picture, not one per part";
        if (row == 0) {
            EXPECT_EQ(inside.yellow, 0) << "the thumb takes the modifier's skin tone";
        }
        // The letters before and after keep their cells and no colour reaches them.
        for (int column : {0, sequence.cells + 1}) {
            const Ink letter = inkBetween(image, w.columnLeft(column), w.columnLeft(column + 1), top, bottom);
            EXPECT_EQ(letter.coloured, 0) << "column " << column;
            EXPECT_EQ(letter.groups, 1) << "column " << column;
        }
        EXPECT_EQ(inkBetween(image, w.columnLeft(sequence.cells + 2), w.columnLeft(40), top, bottom).groups, 0);
    }
}

// Without a colour emoji font (fontconfig pointed at the pinned text font's folder alone, in a
// run of this test binary of its own), each sequence is one grey replacement character in its
// cells, not a box per part.
TEST(TerminalEmojiWindow, WithoutAnEmojiFontASequenceIsOneReplacementCharacter)
{
    if (!qEnvironmentVariableIsSet(ChildVariable)) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFile config(folder.filePath(QStringLiteral("fonts.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                    "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                                    "<cachedir>%1</cachedir></fontconfig>\n")
                         .arg(folder.filePath(QStringLiteral("cache")))
                         .toUtf8());
        config.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TerminalEmojiWindow.WithoutAnEmojiFontASequenceIsOneReplacementCharacter")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    TerminalScreenWindow w(5, 40);
    const QImage image = drawSequences(w);
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-emoji-missing.png")));
    for (int row = 0; row < int(std::size(Sequences)); ++row) {
        const Sequence& sequence = Sequences[row];
        SCOPED_TRACE(sequence.name);
        const int top = w.rowTop(row);
        const Ink inside = inkBetween(image, w.columnLeft(1), w.columnLeft(1 + sequence.cells), top, top + w.lineHeight());
        EXPECT_EQ(inside.coloured, 0) << "no colour font answers";
        EXPECT_EQ(inside.groups, 1) << "one replacement character, not a box per part";
    }
}
