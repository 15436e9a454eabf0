// The outline model of a shipped scheme shown by a plain tree view beside a text widget (as the
// outline pane shows it), double clicks on its rows going to their items, and the boxes drawn
// around matching and unmatched pairs at the caret.
#include "LangWindow.h"
#include "editor/EngineMessages.h"

#include "theme/StyleData.h"
#include "lang/OutlineTreeModel.h"

#include <QSignalSpy>
#include <QTreeView>

#include <algorithm>

#include <memory>

using namespace LangWindow;

namespace {

// A class with a method, then a function far below it.
QByteArray cSource()
{
    QByteArray text = "class Shape {\n"
                      "  int area() {\n"
                      "    return 1;\n"
                      "  }\n"
                      "};\n";
    for (int i = 0; i < 100; ++i)
        text += "// filler\n";
    return text + "int main() {\n"
                  "  return 0;\n"
                  "}\n";
}

// A tree view in its own window over the text widget's outline model; a double click goes to
// the item.
struct OutlineTree
{
    explicit OutlineTree(TextEdit* edit) : model(edit->outlineModel())
    {
        view.setModel(model);
        view.setHeaderHidden(true);
        view.expandAll();
        view.resize(300, 300);
        QObject::connect(&view, &QTreeView::doubleClicked, edit, [edit](const QModelIndex& index) {
            const qulonglong value = index.data(Lang::OutlineTreeModel::ItemIdRole).toULongLong();
            edit->gotoOutlineItem(int(value >> 32));
        });
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QString label(const QModelIndex& index) const { return index.data().toString(); }
    QImage grab() { return view.viewport()->grab().toImage(); }

    QAbstractItemModel* model;
    QTreeView view;
};

// Pixels of a row's rectangle that are not the view's background.
int rowInk(const QImage& image, const QRect& row)
{
    return ink(image, row, QColor(image.pixel(row.right() - 1, row.center().y())));
}

} // namespace

TEST(OutlinePairsWindow, ATreeShowsFunctionsAndClassesAndADoubleClickGoesToTheItem)
{
    SchemeWindow w(QStringLiteral("C/C++"));
    w.open(cSource());
    w.edit->setSelection(0, 0);
    OutlineTree tree(w.edit);
    ASSERT_TRUE(tree.model);
    ASSERT_EQ(tree.model->rowCount(), 2);
    const QModelIndex shape = tree.model->index(0, 0);
    const QModelIndex main = tree.model->index(1, 0);
    EXPECT_EQ(tree.label(shape), QStringLiteral("class Shape"));
    EXPECT_EQ(tree.label(main), QStringLiteral("main()"));
    ASSERT_EQ(tree.model->rowCount(shape), 1);
    const QModelIndex area = tree.model->index(0, 0, shape);
    EXPECT_EQ(tree.label(area), QStringLiteral("area()"));
    for (const QModelIndex& index : {shape, area, main})
        EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull()) << tree.label(index).toStdString();

    // Every row is drawn, the nested one indented under its class, each with its icon at the left.
    const QImage image = tree.grab();
    const QRect shapeRow = tree.view.visualRect(shape);
    const QRect areaRow = tree.view.visualRect(area);
    ASSERT_FALSE(areaRow.isEmpty()) << "expanded";
    EXPECT_GT(areaRow.left(), shapeRow.left());
    for (const QRect& row : {shapeRow, areaRow, tree.view.visualRect(main)}) {
        const int iconWidth = tree.view.iconSize().isValid() ? tree.view.iconSize().width() : 16;
        EXPECT_GT(rowInk(image, QRect(row.left(), row.top(), iconWidth, row.height())), 10) << "the icon";
        EXPECT_GT(rowInk(image, QRect(row.left() + iconWidth + 2, row.top(), 40, row.height())), 10) << "the label";
    }

    // A double click on a row brings its item into view.
    const auto shown = [&](const char* text) {
        const int64_t line = w.document()->LineFromPosition(w.at(text));
        const int64_t top = w.engine()->TopLine();
        return line >= top && line < top + w.engine()->LinesOnScreen(false);
    };
    ASSERT_FALSE(shown("main"));
    doubleClick(tree.view.viewport(), tree.view.visualRect(main).center());
    EXPECT_TRUE(settles([&] { return shown("main()"); })) << "the view went to main";
    EXPECT_FALSE(shown("area"));
    doubleClick(tree.view.viewport(), areaRow.center());
    EXPECT_TRUE(settles([&] { return shown("area"); })) << "and back to area";

    // The item at the caret maps back to the row.
    w.edit->setSelection(w.at("return 1"), w.at("return 1"));
    EXPECT_EQ(uint(w.edit->outlineItemAt(-1)), uint(area.data(Lang::OutlineTreeModel::ItemIdRole).toULongLong() >> 32));
}

TEST(OutlinePairsWindow, MarkdownHeadingsNestByLevel)
{
    SchemeWindow w(QStringLiteral("Markdown"));
    w.open("# a\n\n## b\n\ntext\n\n## c\n\n# d\n");
    OutlineTree tree(w.edit);
    ASSERT_TRUE(tree.model);
    ASSERT_EQ(tree.model->rowCount(), 2);
    const QModelIndex a = tree.model->index(0, 0);
    EXPECT_EQ(tree.label(a), QStringLiteral("a"));
    EXPECT_EQ(tree.label(tree.model->index(1, 0)), QStringLiteral("d"));
    ASSERT_EQ(tree.model->rowCount(a), 2);
    EXPECT_EQ(tree.label(tree.model->index(0, 0, a)), QStringLiteral("b"));
    EXPECT_EQ(tree.label(tree.model->index(1, 0, a)), QStringLiteral("c"));
    EXPECT_GT(tree.view.visualRect(tree.model->index(1, 0, a)).left(), tree.view.visualRect(a).left());
}

TEST(OutlinePairsWindow, ATreeOutlivesTheDocumentItShows)
{
    SchemeWindow w(QStringLiteral("C/C++"));
    w.open(cSource());
    // A pane holds the model it shows; the text view and its document go first.
    const OutlineModelRef model = w.edit->send(Message::outlineModel).value<OutlineModelRef>();
    ASSERT_TRUE(model);
    QTreeView view;
    view.setModel(model.get());
    view.expandAll();
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    delete w.edit;
    w.edit = nullptr;
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("main()"));
    EXPECT_FALSE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_GT(dark(view.viewport()->grab().toImage(), view.visualRect(model->index(1, 0))), 10) << "the rows still paint";
}

TEST(OutlinePairsWindow, BracesAtTheCaretAreBoxedAndAnUnmatchedOneShowsAsAnError)
{
    SchemeWindow w(QStringLiteral("C/C++"));
    w.open("int f() {\n  g(1);\n}\nint h() {\n  g(2);\n");
    // A box fills the character's cells in its style's decoration background (its outline is
    // smoothed into that fill and the text's background).
    const auto boxed = [&](const QImage& image, int64_t position, const char* styleName) {
        const StyleData& style = w.theme.style(styleName)->data();
        return count(image, w.cells(position, 1), style.decorationBackground.front()) >= 10;
    };
    const int64_t open = w.at("{");
    const int64_t close = w.at("}");
    const int64_t unmatched = w.at("{", int(open) + 1);
    // The view hears of the moved caret by itself, without being asked to paint.
    QSignalSpy changes(w.edit, &TextView::containerChanged);
    w.edit->setSelection(open, open);
    EXPECT_TRUE(settles([&] {
        return std::any_of(changes.begin(), changes.end(), [](const QList<QVariant>& args) { return args[0].toInt() & 0x20; });
    })) << "a selection change";
    EXPECT_TRUE(settles([&] {
        const QImage image = w.grab();
        return boxed(image, open, "pair.highlight") && boxed(image, close, "pair.highlight");
    })) << "both braces boxed";
    EXPECT_FALSE(boxed(w.grab(), unmatched, "pair.highlight")) << "the other block's brace is not";

    // The caret at the brace of h, which no brace closes.
    w.edit->setSelection(unmatched, unmatched);
    EXPECT_TRUE(settles([&] { return boxed(w.grab(), unmatched, "pair.error"); })) << "an error box";
    EXPECT_FALSE(boxed(w.grab(), close, "pair.highlight")) << "the old boxes went";
    EXPECT_FALSE(boxed(w.grab(), open, "pair.highlight"));
}
