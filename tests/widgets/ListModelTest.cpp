// The flat list model and the tree model: role maps, icons by name, sorting, and the tree's
// index and parent arithmetic.
#include "ItemModels.h"
#include "support/QtPrinters.h"

#include <QIcon>
#include <gtest/gtest.h>

TEST(ListModel, WithoutRowsReportsNothing)
{
    ListModel model;
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows there is no cell 0,0 to address, so the read has to give an invalid variant and
    // the write below has to be refused.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), TitleRole));
    EXPECT_FALSE(model.showArrow || model.showCategory || model.showIcon || model.showSubtitle || model.showTip);
    EXPECT_TRUE(model.placeholderText.isEmpty());
}

TEST(ListModel, SetDataAddsRolesSilentlyAndOnlyInsideTheRows)
{
    // No parent is passed here, so the unique_ptr is what frees the model.
    std::unique_ptr<ListModel> model(listModelWithTitles({QStringLiteral("a"), QStringLiteral("b")}));
    int changes = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&] { ++changes; });

    EXPECT_TRUE(model->setData(model->index(1, 0), 2.5, ScoreRole));
    EXPECT_EQ(model->data(model->index(1, 0), ScoreRole).toDouble(), 2.5);
    // Writing an invalid variant succeeds and clears the role: the score reads back as invalid
    // afterwards, while the row's title "b" stays.
    EXPECT_TRUE(model->setData(model->index(1, 0), QVariant(), ScoreRole));
    EXPECT_FALSE(model->data(model->index(1, 0), ScoreRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("b"));

    // An index of a row that is gone (another model's, or before a shrink) changes nothing.
    std::unique_ptr<ListModel> bigger(listModelWithTitles(numberedTitles(5)));
    // The index comes from a five-row model and names row 4, but this model has only rows 0 and 1,
    // so the write must fail instead of reaching past the rows.
    EXPECT_FALSE(model->setData(bigger->index(4, 0), 1.0, ScoreRole));
    EXPECT_FALSE(model->setData(QModelIndex(), 1.0, ScoreRole));
    // The count is still 0 although two writes succeeded: setData does not emit dataChanged. Code
    // that changes a role while a view shows the model cannot count on a repaint from that signal.
    EXPECT_EQ(changes, 0);
    // The list is flat, so a valid row used as a parent has no children.
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
}

TEST(ListModel, IconNamesBecomeIcons)
{
    // The rows are built on the heap and handed over with setRows; the test does not free them
    // afterwards.
    auto* rows = new ListModelData;
    rows->append({{TitleRole, QStringLiteral("checked")}, {IconRole, QStringLiteral("velm::checked")}});
    rows->append({{TitleRole, QStringLiteral("plain")}});
    ListModel model;
    model.setRows(rows);
    // The role was stored as a string and comes back as an icon variant. The check is on the type
    // alone, so it does not depend on what the icon looks like.
    EXPECT_EQ(model.data(model.index(0, 0), IconRole).type(), QVariant::Icon);
    // A row without the role gives an invalid variant, not an empty icon.
    EXPECT_FALSE(model.data(model.index(1, 0), IconRole).isValid());
}

TEST(ListModel, SetRowsResetsTheModel)
{
    ListModel model;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    model.setRows(rowsWithTitles(numberedTitles(3)));
    model.setRows(rowsWithTitles(numberedTitles(2)));
    // Each setRows call is one reset and replaces the rows instead of adding to them: 3 rows
    // followed by 2 leave 2, not 5.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(model.rowCount(), 2);
    // Null is accepted and leaves the model empty.
    model.setRows(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ListModel, SortRowsByTitleIgnoresCaseAndByScoreDescends)
{
    ListModelData byTitle;
    // The mixed case matters: a case-sensitive sort would put "Beta" first, since capital letters
    // compare lower than small ones.
    for (const char* title : {"gamma", "Beta", "alpha"})
        byTitle.append({{TitleRole, QString::fromLatin1(title)}});
    ListModel::sortRows(byTitle, TitleRole);
    QStringList titles;
    for (const auto& row : byTitle.rows)
        titles << row->at(TitleRole).toString();
    EXPECT_EQ(titles, QStringList({"alpha", "Beta", "gamma"}));

    ListModelData byScore;
    for (double score : {0.0, 3.5, 2.0})
        byScore.append({{ScoreRole, score}});
    byScore.append({}); // no score at all sorts as the lowest
    ListModel::sortRows(byScore, ScoreRole);
    EXPECT_EQ(byScore.rows[0]->at(ScoreRole).toDouble(), 3.5);
    EXPECT_EQ(byScore.rows[1]->at(ScoreRole).toDouble(), 2.0);
    EXPECT_EQ(byScore.rows[2]->at(ScoreRole).toDouble(), 0.0);
    // The row appended without a score has no ScoreRole to read, so it is recognised in last place
    // by being empty.
    EXPECT_TRUE(byScore.rows[3]->empty());
}

TEST(TreeModelItem, StoresStringsAsUtf8AndKeepsEqualValues)
{
    TreeModelItem item(QStringLiteral("Grüße"));
    const QVariant title = item.data(TitleRole);
    // The constructor turns the string into UTF-8 bytes: "Grüße" is 5 characters but 7 bytes, as ü
    // and ß take two each. QVariant::toString decodes them as UTF-8, so the text survives the
    // round trip.
    EXPECT_EQ(title.type(), QVariant::ByteArray);
    EXPECT_EQ(title.toString(), QStringLiteral("Grüße"));

    // An equal value leaves the stored byte array alone; a different one replaces it as is.
    item.setData(QStringLiteral("Grüße"), TitleRole);
    EXPECT_EQ(item.data(TitleRole).type(), QVariant::String);
    item.setData(QByteArray("x"), TitleRole);
    item.setData(QByteArray("x"), TitleRole);
    EXPECT_EQ(item.data(TitleRole), QVariant(QByteArray("x")));

    item.setData(7, KindRole);
    // An invalid variant removes just the role it is set on; the kind stored beforehand is still
    // 7.
    item.setData(QVariant(), TitleRole);
    EXPECT_FALSE(item.data(TitleRole).isValid());
    EXPECT_EQ(item.data(KindRole).toInt(), 7);
}

TEST(TreeModel, IndexParentAndRowCountFollowTheItems)
{
    TreeModel model;
    auto* first = new TreeModelItem(QStringLiteral("first"));
    auto* second = new TreeModelItem(QStringLiteral("second"));
    auto* child0 = new TreeModelItem(QStringLiteral("child 0"));
    auto* child1 = new TreeModelItem(QStringLiteral("child 1"));
    model.rootItem()->appendChild(first);
    model.rootItem()->appendChild(second);
    // A null child is ignored: the root still counts two rows below.
    model.rootItem()->appendChild(nullptr);
    second->appendChild(child0);
    second->appendChild(child1);

    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex top = model.index(1, 0);
    // A top-level item answers with an invalid parent, not with an index for the hidden root item.
    // Views rely on this to know where the tree ends.
    EXPECT_FALSE(model.parent(top).isValid());
    EXPECT_EQ(model.rowCount(top), 2);
    const QModelIndex leaf = model.index(1, 0, top);
    EXPECT_EQ(leaf.data().toString(), QStringLiteral("child 1"));
    // Index equality covers row, column, internal pointer and model, so parent() has to rebuild
    // exactly the index that index() gave for "second".
    EXPECT_EQ(model.parent(leaf), top);
    EXPECT_EQ(model.parent(leaf).row(), 1);

    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.columnCount(top), 1);
    // Row 2 is one past the last of two rows, and column 1 is past the single column; both must
    // give invalid indexes.
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), TitleRole).isValid());
}

namespace {
// createIndex is protected in QAbstractItemModel, and index() refuses column 1. This subclass
// makes it possible to forge such an index around a real item.
struct HandMadeIndexes : TreeModel
{
    QModelIndex at(int row, int column, TreeModelItem* item) const { return createIndex(row, column, item); }
};
} // namespace

TEST(TreeModel, ASecondColumnHasNoRows)
{
    HandMadeIndexes model;
    auto* parent = new TreeModelItem(QStringLiteral("parent"));
    parent->appendChild(new TreeModelItem(QStringLiteral("child")));
    model.rootItem()->appendChild(parent);
    EXPECT_EQ(model.rowCount(model.at(0, 0, parent)), 1);
    // Both indexes carry the same item, which has one child, and differ in the column alone. So
    // rowCount has to look at the column, following Qt's convention that children hang from column
    // 0.
    EXPECT_EQ(model.rowCount(model.at(0, 1, parent)), 0);
}
