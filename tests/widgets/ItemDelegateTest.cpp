// The item delegate: which labels a painted row shows and what they say, fuzzy highlighting,
// escaping, Alt+digit hints, icon sizes and the tree's selected rows.
#include "ItemModels.h"
#include "support/QtPrinters.h"
#include "widgets/ItemDelegate.h"
#include "widgets/ListView.h"
#include "widgets/TreeView.h"

#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Builds by hand the option a view would pass to its delegate. A height above 0 replaces the row's
// own; 0 keeps it.
QStyleOptionViewItem optionFor(QAbstractItemView* view, const QModelIndex& index, bool selected = false, int height = 0)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.decorationSize = view->iconSize();
    option.rect = view->visualRect(index);
    if (height > 0)
        option.rect.setHeight(height);
    // A view that has not laid out the row can return an empty rectangle, and setting its height
    // leaves the width at 0. The fallback therefore applies the height again: a request for 20
    // gives 300 x 20, no request gives 300 x 24.
    if (option.rect.isEmpty())
        option.rect = QRect(0, 0, 300, height > 0 ? height : 24);
    if (selected)
        option.state |= QStyle::State_Selected;
    return option;
}

// The picture is thrown away. What counts is the state the delegate's labels are left in, which
// the tests read afterwards. The next paint overwrites it, so checks on a row belong before the
// following call.
void paintRow(QAbstractItemView* view, ItemDelegate* delegate, const QModelIndex& index, bool selected = false, int height = 0)
{
    // Declared before the painter so that it outlives it; locals are destroyed in reverse order.
    QPixmap target(400, 100);
    QPainter painter(&target);
    delegate->paint(&painter, optionFor(view, index, selected, height), index);
}

// What a rich-text label reads as.
QString shownText(const QLabel* label)
{
    if (label->textFormat() != Qt::RichText)
        return label->text();
    // Rich text is parsed back into what a reader sees, so a label holding "a&lt;b" reads as
    // "a<b".
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

bool shows(const QLabel* label)
{
    // isHidden looks at the label itself, while isVisible would also be false just because a
    // parent is not on screen.
    return !label->isHidden();
}

// A plain list with the given rows, shown.
struct ListFixture
{
    explicit ListFixture(ListModelData* rows)
    {
        // The view becomes the model's parent, so the raw pointer stays good as long as the
        // fixture does.
        model = new ListModel(&view);
        model->setRows(rows);
        view.setSourceModel(model, false);
        view.resize(400, 300);
        view.show();
        delegate = view.itemDelegate();
    }

    // An index belongs to one model, so it is taken from the model the view works on and not from
    // the source model.
    QModelIndex row(int r) const { return view.model()->index(r, 0); }

    ListView view{nullptr, false};
    ListModel* model;
    ItemDelegate* delegate;
};

} // namespace

TEST(ItemDelegate, ArrowRowsAndOtherRowsLineUp)
{
    auto* rows = new ListModelData;
    // The two rows differ in the arrow flag, and both have a tip whose right edge can be compared.
    rows->append({{TitleRole, QStringLiteral("Open Recent")}, {ArrowRole, true}, {TipRole, QStringLiteral("Ctrl+R")}});
    rows->append({{TitleRole, QStringLiteral("Open")}, {ArrowRole, false}, {TipRole, QStringLiteral("Ctrl+O")}});
    ListFixture f(rows);
    f.delegate->showArrow = true;
    f.delegate->showTip = true;

    paintRow(&f.view, f.delegate, f.row(0));
    EXPECT_TRUE(shows(f.delegate->arrowLabel()));
    EXPECT_FALSE(shows(f.delegate->dummyArrowLabel()));
    EXPECT_EQ(f.delegate->arrowLabel()->text(), QString(QChar(0x25B8)));
    // Kept as a number because the next paint moves the same label.
    const int tipRight = f.delegate->tipLabel()->geometry().right();

    paintRow(&f.view, f.delegate, f.row(1));
    EXPECT_FALSE(shows(f.delegate->arrowLabel()));
    EXPECT_TRUE(shows(f.delegate->dummyArrowLabel()));
    EXPECT_EQ(f.delegate->dummyArrowLabel()->width(), f.delegate->arrowLabel()->sizeHint().width());
    EXPECT_EQ(f.delegate->tipLabel()->geometry().right(), tipRight);

    // With arrows turned off there is nothing to line up with, so not even a row that has one
    // reserves the room.
    f.delegate->showArrow = false;
    paintRow(&f.view, f.delegate, f.row(0));
    EXPECT_FALSE(shows(f.delegate->arrowLabel()));
    EXPECT_FALSE(shows(f.delegate->dummyArrowLabel()));
}

TEST(ItemDelegate, HighlightsMatchesAndShowsOutsideTextLiterally)
{
    struct Case
    {
        // In "a<b> & c" the letters of "ab" are separated by a "<", so the match has to be fuzzy.
        // The same title with an empty or unmatched pattern must stay free of highlighting.
        const char* title;
        const char* pattern;
        bool highlighted;
    } cases[] = {
        {"Close", "cl", true},
        {"Close", "", false},
        {"a<b> & c", "ab", true},
        {"a<b> & c", "", false},
        {"a<b> & c", "zz", false},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        auto* rows = new ListModelData;
        rows->append({{TitleRole, title}});
        ListFixture f(rows);
        f.delegate->setFilterPattern(QString::fromUtf8(c.pattern));
        paintRow(&f.view, f.delegate, f.row(0));
        const QLabel* label = f.delegate->titleLabel();
        // Whichever text format the delegate picks, the reader has to see the exact title,
        // including its angle brackets and ampersand.
        EXPECT_EQ(shownText(label), title) << c.title << " / " << c.pattern;
        // The format has to be checked too: the plain title "a<b> & c" contains the characters
        // "<b>" without being bold.
        const bool bold = label->textFormat() == Qt::RichText && label->text().contains(QLatin1String("<b>"));
        EXPECT_EQ(bold, c.highlighted) << c.title << " / " << c.pattern;
        if (c.highlighted) {
            EXPECT_EQ(label->textFormat(), Qt::RichText);
            // The colour is looked for by its name inside the markup, since the highlighted
            // letters are coloured there.
            EXPECT_TRUE(label->text().contains(label->palette().color(QPalette::HighlightedText).name()));
        }
    }
}

TEST(ItemDelegate, AltDigitHintsReplaceTheTipsOfTheFirstRows)
{
    auto* rows = new ListModelData;
    // Ten rows give one more than the nine digits, so the last row shows what happens past the
    // hints.
    for (int i = 0; i < 10; ++i)
        rows->append({{TitleRole, QStringLiteral("Row %1").arg(i)}, {TipRole, QStringLiteral("Ctrl+%1").arg(i)}});
    ListFixture f(rows);
    f.delegate->showTip = true;
    f.view.altShortcuts = true;
    paintRow(&f.view, f.delegate, f.row(0));
    EXPECT_EQ(f.delegate->tipLabel()->text(), QStringLiteral("Alt+1"));
    // The hint is the row number plus one, so row 8 is the last to get one, and row 9 falls back
    // to its own tip.
    paintRow(&f.view, f.delegate, f.row(8));
    EXPECT_EQ(f.delegate->tipLabel()->text(), QStringLiteral("Alt+9"));
    paintRow(&f.view, f.delegate, f.row(9));
    EXPECT_EQ(f.delegate->tipLabel()->text(), QStringLiteral("Ctrl+9"));

    // A list whose tips are keys of their own (the command palette's) keeps them.
    f.view.altShortcutTips = false;
    paintRow(&f.view, f.delegate, f.row(0));
    EXPECT_EQ(f.delegate->tipLabel()->text(), QStringLiteral("Ctrl+0"));
    // Switched back on so that the next check depends on showTip alone.
    f.view.altShortcutTips = true;

    // Without tips shown, a row past the hints has an empty, hidden tip.
    f.delegate->showTip = false;
    paintRow(&f.view, f.delegate, f.row(9));
    EXPECT_FALSE(shows(f.delegate->tipLabel()));
}

TEST(ItemDelegate, IconsAreNarrowerInListsThanInTrees)
{
    auto* rows = new ListModelData;
    rows->append({{TitleRole, QStringLiteral("icon row")}, {IconRole, QStringLiteral("velm::checked")}});
    ListFixture f(rows);
    f.delegate->showIcon = true;
    // A fixed height of 20 makes the expected icon widths independent of the row height the view
    // works out. At that height a list gives 12 and a tree 15.
    paintRow(&f.view, f.delegate, f.row(0), false, 20);
    EXPECT_TRUE(shows(f.delegate->iconLabel()));
    EXPECT_EQ(f.delegate->iconLabel()->maximumWidth(), 12);
    EXPECT_EQ(f.delegate->iconLabel()->pixmap(Qt::ReturnByValue).width(), 12);

    TreeView tree;
    auto* model = new TreeModel(&tree);
    model->rootItem()->appendChild(new TreeModelItem(QStringLiteral("icon row")));
    tree.setSourceModel(model);
    tree.itemDelegate()->showIcon = true;
    // This tree is never shown, so optionFor may have to supply the rectangle itself.
    paintRow(&tree, tree.itemDelegate(), tree.model()->index(0, 0), false, 20);
    EXPECT_EQ(tree.itemDelegate()->iconLabel()->maximumWidth(), 15);

    f.delegate->showIcon = false;
    paintRow(&f.view, f.delegate, f.row(0), false, 20);
    EXPECT_FALSE(shows(f.delegate->iconLabel()));
}

TEST(ItemDelegate, SelectedTreeRowsAreBoldInTheHighlightedTextColour)
{
    TreeView tree;
    auto* model = new TreeModel(&tree);
    model->rootItem()->appendChild(new TreeModelItem(QStringLiteral("a<b")));
    tree.setSourceModel(model);
    tree.resize(300, 200);
    tree.show();
    ItemDelegate* delegate = tree.itemDelegate();
    const QModelIndex row = tree.model()->index(0, 0);
    // The test does not set this flag; the tree's delegate has to come with it.
    EXPECT_TRUE(delegate->treeMode);

    paintRow(&tree, delegate, row, true);
    // The same label serves both paints, so this pointer shows the new state after the second one.
    const QLabel* title = delegate->titleLabel();
    EXPECT_TRUE(title->text().startsWith(QLatin1String("<b>")));
    // The title contains a "<", so it must be escaped before the bold tag is put around it;
    // otherwise part of it would be read as markup.
    EXPECT_EQ(shownText(title), QStringLiteral("a<b"));
    const QPalette palette = tree.palette();
    EXPECT_EQ(title->palette().color(QPalette::Active, QPalette::WindowText),
              palette.color(QPalette::Active, QPalette::HighlightedText));

    // Painting the row unselected must undo the bold text left in the shared label by the selected
    // paint.
    paintRow(&tree, delegate, row, false);
    EXPECT_FALSE(title->text().contains(QLatin1String("<b>")));
    EXPECT_EQ(shownText(title), QStringLiteral("a<b"));
}

TEST(ItemDelegate, TwoLineRowsPutTheSubtitleUnderTheTitle)
{
    auto* rows = new ListModelData;
    rows->append({{TitleRole, QStringLiteral("main.cpp")}, {SubtitleRole, QStringLiteral("/src/app")}});
    ListFixture f(rows);
    f.delegate->showSubtitle = true;

    paintRow(&f.view, f.delegate, f.row(0), false, 40);
    // Copies of the rectangles, as the two-line paint below moves both labels.
    const QRect titleSingle = f.delegate->titleLabel()->geometry();
    const QRect subtitleSingle = f.delegate->subtitleLabel()->geometry();
    EXPECT_GT(subtitleSingle.left(), titleSingle.right());

    // Goes through the view's property, and the delegate must follow: the next line reads the flag
    // from the delegate.
    f.view.setProperty("singleLine", false);
    EXPECT_FALSE(f.delegate->singleLine);
    paintRow(&f.view, f.delegate, f.row(0), false, 60);
    EXPECT_GT(f.delegate->subtitleLabel()->geometry().top(), f.delegate->titleLabel()->geometry().top());
    EXPECT_EQ(f.delegate->subtitleLabel()->geometry().left(), f.delegate->titleLabel()->geometry().left());
    // A two-line row has to fit both labels: with hints of 17 and 15 it must be at least 32 high.
    EXPECT_GE(f.delegate->sizeHint(optionFor(&f.view, f.row(0)), f.row(0)).height(),
              f.delegate->titleLabel()->sizeHint().height() + f.delegate->subtitleLabel()->sizeHint().height());
}
