/*
 * Checks how the completion popup sizes itself, picks and scrolls to a row, and prepares its
 * texts, using the widget directly with no engine behind it. A completion list goes into the
 * popup's model, and the widget's own answers are then read back. Expected sizes are built from
 * the widget's size hints, frame width and style, so they hold for whatever font and style the
 * test run uses.
 */
#include "document/CompletionList.h"
#include "editor/CompleteList.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Row texts are numbered with two padded digits, so scores {3, 9} give the rows a00 and a01 in
// that order. They begin with the default prefix "a"; a caller passing another prefix has to set
// matching texts itself.
std::shared_ptr<CompletionList> listOf(const std::vector<uint32_t>& scores, const QByteArray& prefix = "a")
{
    auto list = std::make_shared<CompletionList>();
    list->position = 1;
    list->prefixLength = prefix.size();
    list->prefix = prefix;
    int n = 0;
    for (uint32_t score : scores)
        list->items.emplace_back(QStringLiteral("a%1").arg(n++, 2, 10, QChar('0')), QByteArray(), 0, 0, score);
    return list;
}

struct Popup
{
    // Three rows of 20 pixels inside the frame are fewer than the ten rows used below, so the row
    // at the top reveals how far the view was scrolled.
    Popup() : list(nullptr, nullptr) { list.resize(200, 3 * 20 + 2 * list.frameWidth()); }
    // Selection has to follow the new list, because it works on the scores now in the model. The
    // result is -1 when no row is current, which is the row of an invalid index.
    int show(const std::vector<uint32_t>& scores)
    {
        list.completeModel()->setCompletionList(listOf(scores));
        list.selectBestItem();
        return list.currentIndex().row();
    }
    // The row shown at the top of the viewport.
    int topRow() const { return list.indexAt(QPoint(2, 2)).row(); }
    CompleteList list;
};

} // namespace

TEST(CompletePopup, RowsFollowTheRoomAroundTheCaret)
{
    const int rowHeight = 20;
    const int lineHeight = 16;
    const struct {
        int count;
        int roomBelow; // rows
        int roomAbove;
        int rows;
    } cases[] = {
        {20, 3, 10, 7}, // too little room below: the room above decides, capped at 7
        {20, 5, 10, 5}, // 4 or more rows fit below: stay below
        {2, 3, 10, 2},
        {20, 0, 0, 1},  // never fewer than one row
        {1, 3, 10, 1},
    };
    for (const auto& c : cases) {
        // The caret's height stands for the room above it, and the rest is line height plus room
        // below. The first case gives caretY 200 and 200 + 16 + 60 = 276 available pixels.
        const int caretY = c.roomAbove * rowHeight;
        const int available = caretY + lineHeight + c.roomBelow * rowHeight;
        EXPECT_EQ(CompleteList::popupRows(c.count, rowHeight, caretY, available, lineHeight, 7), c.rows)
            << c.count << " rows, " << c.roomBelow << " below, " << c.roomAbove << " above";
    }
}

TEST(CompletePopup, OneCandidateGetsNoScrollBarAllowance)
{
    CompleteList list(nullptr, nullptr);
    list.completeModel()->setCompletionList(listOf({5}));
    const QRect one = list.popupSize(QPoint(10, 10));
    EXPECT_EQ(one.topLeft(), QPoint(0, 0));
    EXPECT_EQ(one.width(), list.sizeHintForColumn(0) + 2 * list.frameWidth());
    EXPECT_EQ(one.height(), list.sizeHintForRow(0) + 2 * list.frameWidth());

    // Thirty rows exceed the limit of seven, so the height stops at seven rows and the width now
    // has to include the scroll bar.
    list.completeModel()->setCompletionList(listOf(std::vector<uint32_t>(30, 1)));
    const QRect many = list.popupSize(QPoint(10, 10));
    EXPECT_EQ(many.width(), list.sizeHintForColumn(0) + 2 * list.frameWidth()
                                + list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list));
    EXPECT_EQ(many.height(), 7 * list.sizeHintForRow(0) + 2 * list.frameWidth());
}

TEST(CompletePopup, SelectsTheBestRowAndKeepsACloseCompetitorInView)
{
    Popup popup;
    std::vector<uint32_t> scores(10, 1);
    // With a best score of 100 the 0.8 limit is 80, so 90 and 95 both count as close and at least
    // one must stay visible above row 7.
    scores[5] = 90;
    scores[6] = 95;
    scores[7] = 100;
    EXPECT_EQ(popup.show(scores), 7);
    EXPECT_LT(popup.topRow(), 7) << "a competitor above scores over 0.8 of the best: centred";
    EXPECT_GE(popup.topRow(), 5);

    // Scores of 10 fall far below 80. The same popup is used again, so the view must also leave
    // its earlier scroll position.
    scores[5] = 10;
    scores[6] = 10;
    EXPECT_EQ(popup.show(scores), 7);
    EXPECT_EQ(popup.topRow(), 7) << "no close competitor: the best row goes to the top";

    EXPECT_EQ(popup.show({3, 9, 9, 1}), 1) << "of equal scores the upper row";
    EXPECT_EQ(popup.show({0, 0, 0}), -1) << "no row is current when every score is 0";
    EXPECT_EQ(popup.show({}), -1);
}

TEST(CompletePopup, ModelShowsIconsAndElidesOnlyLongTexts)
{
    CompleteList list(nullptr, nullptr);
    CompleteModel& model = *list.completeModel();
    auto completions = listOf({1, 1});
    completions->items[0].icon = "velm::copy";
    completions->items[1].flags |= CompletionItem::SnippetFlag;
    completions->items[1].icon = "velm::copy";
    completions->items[1].detail = "a  long\tname";
    model.setCompletionList(completions);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isNull());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).isNull());
    // Row 5 lies past the two items, and the answer is an invalid variant rather than an empty
    // icon.
    EXPECT_FALSE(model.data(model.index(5, 0), Qt::DecorationRole).isValid());

    QFont font = QApplication::font();
    model.setElideMetrics(2000, font);
    // The double blank and the tab each become one blank; 2000 pixels leave the text uncut.
    EXPECT_EQ(model.htmlDetail(1), "a long name");
    model.setElideMetrics(200, font);
    // The lambda changes a copy, so the font given to the model stays plain while the measuring is
    // done in bold italic.
    const QFontMetrics metrics([&] {
        QFont f = font;
        f.setBold(true);
        f.setItalic(true);
        return f;
    }());
    // Wide letters: longer than the limit in pixels, yet short by the average width.
    const int fit = 100 / std::max(1, metrics.averageCharWidth());
    // The model shares the list with the test, so replacing an item's text shows in its next
    // answer without setting the list again.
    completions->items[0].text = QString(fit, QChar('W'));
    EXPECT_EQ(model.htmlText(0), completions->items[0].text);
    // Three times as many letters are cut although "i" is narrow, since the decision rests on the
    // number of characters.
    completions->items[0].text = QString(fit * 3, QChar('i'));
    const QString cut = model.htmlText(0);
    EXPECT_LT(cut.size(), fit * 3);
    EXPECT_TRUE(cut.contains(QChar(0x2026))) << "elided in the middle";
    EXPECT_FALSE(cut.endsWith(QChar(0x2026)));
}

// The popup is as wide as its widest row as the delegate draws it: the text after an icon, in
// bold when selected, with its detail; no row is cut.
TEST(CompletePopup, WidthFitsEveryRowAsDrawn)
{
    struct Case
    {
        const char* name;
        bool icons;
        const char* detail;
    } cases[] = {
        {"plain words", false, ""},
        {"words after icons", true, ""},
        {"words with a detail", true, "int"},
    };
    // The options the list paints its rows with.
    struct OpenList : CompleteList
    {
        // The using line makes the view's protected viewOptions callable from the test.
        OpenList() : CompleteList(nullptr, nullptr) {}
        using CompleteList::viewOptions;
    };
    for (const Case& c : cases) {
        OpenList list;
        auto completions = listOf({1, 1, 1}, "co");
        completions->items[0].text = QStringLiteral("counterValue");
        completions->items[1].text = QStringLiteral("co");
        completions->items[2].text = QStringLiteral("count");
        // The longest word is the one that has the icon and the detail.
        if (c.icons)
            completions->items[0].icon = "velm::copy";
        completions->items[0].detail = c.detail;
        list.completeModel()->setCompletionList(completions);
        list.setIconSize(QSize(16, 16));
        const int width = list.sizeHintForColumn(0);
        for (int row = 0; row < 3; ++row) {
            QStyleOptionViewItem option = list.viewOptions();
            // Each row gets the rectangle it would have in a popup of the hinted width, and the
            // delegate is then asked what it needs.
            option.rect = QRect(0, 0, width, list.sizeHintForRow(0));
            const int needed = list.itemDelegate()->sizeHint(option, list.completeModel()->index(row, 0)).width();
            EXPECT_GE(width, needed) << c.name << ", row " << row;
        }
    }
}
