// The HTML list: which models it takes, how tall and how wide it makes itself, and painting
// rows with detail texts.
#include "support/QtPrinters.h"
#include "widgets/HtmlList.h"
#include "widgets/ItemRoles.h"

#include <QPainter>
#include <QStringListModel>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Serves fixed pairs of texts, the main text first and the detail second. The rows never change
// after construction, so the model has no change signals to send.
class Rows : public HtmlListModel
{
public:
    explicit Rows(QVector<QPair<QString, QString>> rows, QObject* parent = nullptr)
        : HtmlListModel(parent)
        , m_rows(std::move(rows))
    {
    }

    // A valid parent is itself a row, and rows have no children here, so the model stays a flat
    // list.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles other than TitleRole get an invalid QVariant, so a detail can only be reached
        // through itemDetail.
        return role == TitleRole ? QVariant(itemText(index)) : QVariant();
    }
    // The index must be valid: an invalid one has row -1, which is out of range for at().
    QString itemText(const QModelIndex& index) const override { return m_rows.at(index.row()).first; }
    QString itemDetail(const QModelIndex& index) const override { return m_rows.at(index.row()).second; }

private:
    QVector<QPair<QString, QString>> m_rows;
};

// Builds n rows without details, so 3 gives "word0", "word1" and "word2", and 0 gives an empty
// model. The parent owns the result.
Rows* numberedRows(int n, QObject* parent)
{
    QVector<QPair<QString, QString>> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("word%1").arg(i), QString()});
    return new Rows(rows, parent);
}

} // namespace

TEST(HtmlList, TakesOnlyHtmlListModels)
{
    HtmlList list;
    Rows* rows = numberedRows(3, &list);
    list.setModel(rows);
    EXPECT_EQ(list.model(), rows);
    QStringListModel other(QStringList{"x"});
    // A QStringListModel is an item model but no HtmlListModel, so the list has to keep the model
    // it already shows.
    list.setModel(&other);
    EXPECT_EQ(list.model(), rows);
    // Null is refused in the same way, so this call cannot be used to empty a list.
    list.setModel(nullptr);
    EXPECT_EQ(list.model(), rows);
}

TEST(HtmlList, IsAsTallAsItsRowsUpToEight)
{
    struct Case
    {
        // The second number is how many row heights the list asks for: 20 rows are capped at 8,
        // and an empty list still takes the room of one.
        int rows;
        int shown;
    } cases[] = {{20, 8}, {0, 1}, {3, 3}, {8, 8}};
    for (const Case& c : cases) {
        HtmlList list;
        // The row height comes from the first row; an empty list measures an empty one.
        list.setModel(numberedRows(c.rows, &list));
        const int row = list.sizeHintForRow(0);
        // The bottom margin is counted once for each shown row, not once for the list. With a
        // margin of 1 and rows of 18, three rows give (1 + 18) * 3 = 57.
        EXPECT_EQ(list.sizeHint().height(), (list.contentsMargins().bottom() + row) * c.shown) << c.rows;
    }
    // The equality above could also hold with a row height of 0, so a real height is checked
    // separately.
    HtmlList withRows;
    withRows.setModel(numberedRows(2, &withRows));
    EXPECT_GT(withRows.sizeHintForRow(0), 0);
}

TEST(HtmlList, IsAsWideAsItsWidestRowWithItsDetail)
{
    // The list and the model it owns are gone when this returns; only the number leaves.
    auto widthOf = [](QVector<QPair<QString, QString>> rows) {
        HtmlList list;
        list.setModel(new Rows(rows, &list));
        return list.sizeHint().width();
    };
    const QString longText = QStringLiteral("a considerably longer completion word");
    const int shortOnly = widthOf({{"ab", ""}, {"cd", ""}});
    // The same three rows in two orders: here the widest comes after narrower ones, below it comes
    // first and the rest cannot beat it.
    const int longLast = widthOf({{"ab", ""}, {"cd", ""}, {longText, ""}});
    const int longFirst = widthOf({{longText, ""}, {"ab", ""}, {"cd", ""}});
    EXPECT_GT(longLast, shortOnly);
    EXPECT_EQ(longLast, longFirst); // skipping rows that cannot win never skips the widest
    EXPECT_GT(widthOf({{longText, "<i>in a detail</i>"}}), longLast);
    // Markup is not measured as text.
    EXPECT_EQ(widthOf({{"<b>ab</b>", ""}}), widthOf({{"ab", ""}}));

    HtmlList empty;
    // The qualified call goes past any override to the scroll area's own hint, which is the width
    // expected while no model is set.
    EXPECT_EQ(empty.sizeHintForColumn(0), empty.QAbstractScrollArea::sizeHint().width());
}

TEST(HtmlList, SkippingRowsThatCannotWinFindsTheSameWidestRow)
{
    // Rows that a cheap bound could misjudge: markup, entities, collapsed spaces, characters
    // outside Latin-1, equal widths.
    QVector<QPair<QString, QString>> rows = {{"a", ""}};
    const QStringList texts = {"x&amp;y&amp;z&amp;w", "<i>italic words here</i>", "two    spaces  between",
                               "ünïcödé wörds", "数字と文字の列", "tab\tand\nnewline", "wide&nbsp;&nbsp;&nbsp;gap",
                               "MMMMMMMM", "iiiiiiiiiiiiiiiiiiiiiiii", "word_11111", "word_22222", "word_00000",
                               // plain rows last, the later one an apostrophe wider
                               "plain words that make the widest row", "plain words that make the widest row'"};
    for (const QString& text : texts)
        rows.append(qMakePair(text, QString()));
    rows.append(qMakePair(QStringLiteral("name"), QStringLiteral("<i>detail</i>")));

    auto widthOf = [](const QVector<QPair<QString, QString>>& shown) {
        HtmlList list;
        list.setModel(new Rows(shown, &list));
        return list.sizeHintForColumn(0);
    };
    // The widest row by laying out every one.
    HtmlList probe;
    // One font and one margin for all rows make the widths comparable. Only their ranking is used,
    // since the final check compares two lists and not this measurement.
    QFont bold = probe.font();
    bold.setBold(true);
    QTextDocument document;
    document.setDocumentMargin(probe.htmlDelegate()->document()->documentMargin());
    document.setDefaultFont(bold);
    int widest = 0;
    QPair<QString, QString> widestRow;
    // Row 0 is left out because the final check puts it into both lists anyway.
    for (int i = 1; i < rows.size(); ++i) {
        Rows model({rows[i]});
        // The joined text is measured, so the row with a detail competes with its whole width.
        document.setHtml(model.fullText(model.index(0, 0)));
        const int width = static_cast<int>(document.idealWidth());
        // The cast drops fractions and the comparison is strict, so of two rows measuring 120.2
        // and 120.9 the earlier one stays the winner.
        if (width > widest) {
            widest = width;
            widestRow = rows[i];
        }
    }
    // A list of just the first and the widest row must ask for the same width as the full list. If
    // the full list skipped its widest row, it would come out narrower.
    EXPECT_EQ(widthOf(rows), widthOf({rows.first(), widestRow}));
}

TEST(HtmlList, FullTextJoinsTheDetailAfterTwoSpaces)
{
    Rows rows({{"name", "detail"}, {"bare", ""}});
    // The two spaces appear only between two texts; the row without a detail gets no trailing
    // spaces.
    EXPECT_EQ(rows.fullText(rows.index(0, 0)), QStringLiteral("name  detail"));
    EXPECT_EQ(rows.fullText(rows.index(1, 0)), QStringLiteral("bare"));
}

TEST(HtmlList, PaintsAWideDetailAfterTheMainTextInsteadOfOverIt)
{
    HtmlList list;
    list.setModel(new Rows({{"mainword", "a detail text that is certainly wider than the free room of this row"}}, &list));
    list.resize(400, 100);
    list.show();
    HtmlDelegate* delegate = list.htmlDelegate();
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.font = list.font();
    // The row is 300 wide although the list and the image are 400, so 300 is the room that the
    // main text and the detail have to share.
    option.rect = QRect(0, 0, 300, list.sizeHintForRow(0));
    option.state |= QStyle::State_Selected;
    QImage image(400, 60, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before anything is painted on it.
    image.fill(Qt::white);
    {
        // The scope ends the painter before the second one below begins on the same image; a paint
        // device takes one painter at a time.
        QPainter painter(&image);
        delegate->paint(&painter, option, list.model()->index(0, 0));
    }
    // The last thing laid out is the detail, starting no earlier than two spaces after the
    // main text.
    EXPECT_EQ(delegate->document()->toPlainText(), QStringLiteral("a detail text that is certainly wider than the free room of this row"));
    // Measures the main text alone, in bold and with the delegate's margin, to learn how much of
    // the row it uses.
    QTextDocument main;
    main.setDefaultFont(option.font);
    main.setDocumentMargin(delegate->document()->documentMargin());
    main.setHtml(QStringLiteral("<b>mainword</b>"));
    // A text document has a width of -1 until one is set, so a positive value shows that the
    // delegate gave the detail a place.
    EXPECT_GT(delegate->document()->textWidth(), 0);
    // If the main text takes 80 of the 300, the detail may be at most 220 wide.
    EXPECT_LE(delegate->document()->textWidth(), 300 - main.idealWidth());

    // A short detail sits at the right end: its place is its own width.
    list.setModel(new Rows({{"mainword", "int"}}, &list));
    {
        QPainter painter(&image);
        delegate->paint(&painter, option, list.model()->index(0, 0));
    }
    EXPECT_EQ(delegate->document()->toPlainText(), QStringLiteral("int"));
    const qreal detailPlace = delegate->document()->textWidth();
    QTextDocument detail;
    detail.setDefaultFont(option.font);
    detail.setDocumentMargin(delegate->document()->documentMargin());
    detail.setHtml(QStringLiteral("<i>int</i>"));
    // Two pixels are allowed for rounding: a detail 25 wide may get a place of 23 to 27.
    EXPECT_NEAR(detailPlace, detail.idealWidth(), 2.0);
}
