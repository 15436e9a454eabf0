/*
 * Checks how outline rules given as JSON turn a text into a tree of items, and how that tree is
 * queried, rebuilt and kept alive. A Scheme is built from outline rules and empty pair rules, it
 * opens a text, and the resulting tree is compared in a short notation where "A {b, c}, d" means
 * that b and c are children of A and d is its sibling. Other tests read the Qt model directly or
 * ask the document about ids and positions. After an edit the document has to settle before its
 * outline is read again.
 */
#include "CompanionFixture.h"

#include <QTreeView>

#include <gtest/gtest.h>

using namespace CompanionFixture;

namespace {

// The raw string needs its own delimiter because the patterns contain a closing parenthesis
// followed by a quote, which would end a plain raw literal. Backslashes are doubled for JSON, so
// the expression itself receives \b and \s.
const QByteArray BlockOutline = R"o({
 "type": "syntax",
 "patterns": [
  {"name": "head", "match": "\\b(?:fn|class)\\s+(?<name>\\w+)"},
  {"name": "brace", "begin": "\\{", "end": "\\}"},
  {"name": "branch", "begin": "\\bif\\b", "middle": "\\belse\\b", "end": "\\bfi\\b"}
 ],
 "regions": [
  {"sequence": ["head", "brace"], "title": "${name}", "icon": "velm::snippet"},
  {"sequence": ["branch"]}
 ]
})o";

// The (?!#) after the hashes keeps "## b" from also matching as h1. The order of the regions sets
// the depth: h2 comes after h1 and so nests under it.
const QByteArray LevelOutline = R"o({
 "type": "level",
 "patterns": [
  {"name": "h1", "match": "^#(?!#)\\s*(?<title>[^\\n]*)"},
  {"name": "h2", "match": "^##(?!#)\\s*(?<title>[^\\n]*)"}
 ],
 "regions": [
  {"sequence": ["h1"], "title": "${title}"},
  {"sequence": ["h2"], "title": "${title}"}
 ]
})o";

} // namespace

TEST(Outline, EmptyDocumentPublishesARootOnlyModel)
{
    Scheme scheme(BlockOutline, QByteArray());
    auto document = scheme.open("");
    ASSERT_TRUE(document->HasOutlineAnalyzer());
    const std::shared_ptr<QAbstractItemModel> model = document->OutlineModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rowCount(), 0);
    // With no item at the position the answer is 0; the first block item of a text gets id 2, as
    // the id test below shows.
    EXPECT_EQ(document->OutlineItemAt(0), 0);
}

TEST(Outline, BlocksNestTheirBodiesAndTitlesComeFromCaptures)
{
    Scheme scheme(BlockOutline, QByteArray());
    // The brace that closes A comes before "fn d", so d lands beside A and not inside it.
    auto document = scheme.open("class A {\n  fn b {\n  }\n  fn c { }\n}\nfn d {\n}\n");
    EXPECT_EQ(outlineOf(*document), "A {b, c}, d");
}

TEST(Outline, BranchMiddleAndEndAreSiblingsOfTheBegin)
{
    Scheme scheme(BlockOutline, QByteArray());
    auto document = scheme.open("if x\n fn a { }\nelse\n fn b { }\nfi\n");
    // The branch region has no title, so the matched words themselves serve as labels.
    EXPECT_EQ(outlineOf(*document), "if {a}, else {b}, fi");
}

TEST(Outline, OpaqueRegionHidesNestedItems)
{
    QByteArray outline = BlockOutline;
    // This edits the JSON by exact text and so depends on the spelling in BlockOutline. If the
    // text were not found, nothing would be replaced and the outline would come out as "A {b}, d".
    outline.replace("\"icon\": \"velm::snippet\"}", "\"icon\": \"velm::snippet\", \"opaque\": true}");
    Scheme scheme(outline, QByteArray());
    auto document = scheme.open("class A {\n  fn b {\n  }\n}\nfn d {\n}\n");
    EXPECT_EQ(outlineOf(*document), "A, d");
}

TEST(Outline, LevelsNestLaterRulesUnderEarlierOnes)
{
    Scheme scheme(LevelOutline, QByteArray());
    // The line "text" matches no pattern and adds nothing. "# d" is on the first level again, so
    // it ends a and what a contains.
    auto document = scheme.open("# a\ntext\n## b\n## c\n# d\n");
    EXPECT_EQ(outlineOf(*document), "a {b, c}, d");
}

TEST(Outline, IndentOutlineTakesLinesWhoseIndentationChanges)
{
    Scheme scheme("{\"type\": \"indent\"}", QByteArray());
    // "three" is indented like "two" and gives no item, nor does the blank line. "four" goes back
    // to column 0 and so becomes a sibling of "one".
    auto document = scheme.open("one\n    two\n    three\n\nfour\n");
    EXPECT_EQ(outlineOf(*document), "one {two}, four");
}

TEST(Outline, ParagraphOutlineTakesFirstLinesOfParagraphs)
{
    Scheme scheme("{\"type\": \"paragraph\"}", QByteArray());
    // Only a line that starts the text or follows a blank line counts. "two" nests under "one"
    // because it is indented deeper, and "three" returns to the top level.
    auto document = scheme.open("one\nmore\n\n  two\n  more\n\nthree\n");
    EXPECT_EQ(outlineOf(*document), "one {two}, three");
}

TEST(Outline, LabelsAreCutAt256CharactersAndAFieldWithoutCaptureIsEmpty)
{
    const QByteArray outline = R"o({
 "type": "syntax",
 "patterns": [
  {"name": "long", "match": "<[^>]*>"},
  {"name": "named", "match": "@(?<name>\\w+)?!(?<other>\\w*)"}
 ],
 "regions": [{"sequence": ["long"]}, {"sequence": ["named"], "title": "[${name}|${other}]"}]
})o";
    Scheme scheme(outline, QByteArray());
    // The match is 1 + 298 + 1 = 300 characters long, 44 more than a label may hold.
    QByteArray header = "<" + QByteArray(298, 'x') + ">";
    auto document = scheme.open(header + "\n@!\n@a!b\n");
    const std::shared_ptr<QAbstractItemModel> model = document->OutlineModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 3);
    const QString label = model->data(model->index(0, 0)).toString();
    // The kept 256 characters are "<" and 255 times x; the dots come on top of that limit.
    EXPECT_EQ(label, QString::fromLatin1("<" + QByteArray(255, 'x') + "..."));
    // In "@!" the optional name group takes no part in the match and the other group matches
    // nothing, yet the fixed characters of the title stay.
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("[|]"));
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("[a|b]"));
}

TEST(Outline, QueriesMapIdsAndPositions)
{
    Scheme scheme(BlockOutline, QByteArray());
    const QByteArray text = "class A {\n  fn b {\n  }\n}\n";
    auto document = scheme.open(text);
    const std::shared_ptr<QAbstractItemModel> first = document->OutlineModel();
    const std::shared_ptr<QAbstractItemModel> second = document->OutlineModel();
    ASSERT_TRUE(first);
    // With no edit in between, both calls hand out the same model object.
    EXPECT_EQ(first, second);
    const QModelIndex a = first->index(0, 0);
    const QModelIndex b = first->index(0, 0, a);
    // The role packs two values into 64 bits, with the item id in the upper 32, hence the shift.
    const int32_t idA = int32_t(first->data(a, Lang::OutlineTreeModel::ItemIdRole).toULongLong() >> 32);
    const int32_t idB = int32_t(first->data(b, Lang::OutlineTreeModel::ItemIdRole).toULongLong() >> 32);
    EXPECT_EQ(idA, 2);
    EXPECT_GT(idB, idA);
    int64_t start = 0;
    int64_t end = 0;
    document->OutlineItemRange(idA, start, end);
    EXPECT_EQ(start, 0);
    // The end is exclusive. A covers 0 to 24, one past its closing brace at 23, and b covers 12 to
    // 22.
    EXPECT_EQ(end, text.lastIndexOf('}') + 1);
    document->OutlineItemRange(idB, start, end);
    EXPECT_EQ(start, text.indexOf("fn"));
    EXPECT_EQ(end, text.indexOf("}") + 1);
    EXPECT_EQ(document->OutlineItemStart(idB), text.indexOf("fn"));
    EXPECT_EQ(document->OutlineItemAt(text.indexOf("fn") + 1), idB);
    // This position is the white space before b's closing brace, which still belongs to b.
    EXPECT_EQ(document->OutlineItemAt(text.indexOf("  }")), idB);
    EXPECT_EQ(document->OutlineItemAt(0), idA);
    // An unknown id has to overwrite start, which still holds b's 12 from the call above.
    document->OutlineItemRange(999, start, end);
    EXPECT_EQ(start, -1);
    // Icons: the region's name, and the label icon for items without region icon.
    EXPECT_FALSE(first->data(a, Qt::DecorationRole).isNull());
    EXPECT_EQ(first->data(a, Qt::ToolTipRole).toString(), QStringLiteral("A"));
}

TEST(Outline, EditsRebuildTheOutlineAndANewModelIsAdopted)
{
    Scheme scheme(BlockOutline, QByteArray());
    const QByteArray text = "fn a {\n}\n";
    auto document = scheme.open(text);
    EXPECT_EQ(outlineOf(*document), "a");
    // Position, removed length and inserted text: this appends at offset 9 and removes nothing.
    edit(*document, text.size(), 0, "fn b {\n}\n");
    Scheme::settle(*document);
    EXPECT_EQ(outlineOf(*document), "a, b");
    // Removes the first 9 characters, which is the whole of a, so only b is left.
    edit(*document, 0, text.size(), "");
    Scheme::settle(*document);
    EXPECT_EQ(outlineOf(*document), "b");
}

TEST(Outline, ViewRepaintsItsModelAfterTheDocumentIsGone)
{
    Scheme scheme(BlockOutline, QByteArray());
    auto document = scheme.open("class A {\n fn b { }\n}\nfn c {\n}\n");
    QTreeView view;
    {
        const std::shared_ptr<QAbstractItemModel> model = document->OutlineModel();
        ASSERT_TRUE(model);
        // A Qt view does not take ownership of its model, so the local shared pointer is what
        // keeps the model alive while the view uses it.
        view.setModel(model.get());
        view.expandAll();
        view.resize(200, 200);
        view.show();
        // The document goes away while the view is still attached; grab then forces a paint that
        // has to work from the model alone.
        document.reset();
        EXPECT_FALSE(view.grab().isNull());
        EXPECT_EQ(view.model()->rowCount(), 2);
    }
    view.setModel(nullptr);
}

TEST(Outline, ModelOutlivesItsDocument)
{
    Scheme scheme(BlockOutline, QByteArray());
    std::shared_ptr<QAbstractItemModel> model;
    {
        // The document dies at the end of this block, and the tree text and the icon are read from
        // the model afterwards.
        auto document = scheme.open("class A {\n fn b { }\n}\n");
        model = document->OutlineModel();
    }
    ASSERT_TRUE(model);
    EXPECT_EQ(treeText(*model), "A {b}");
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isNull());
}

TEST(OutlineRules, LoadingKeepsOnlyWhatTheRulesAllow)
{
    {
        // An unknown type still yields a rules object, but one without rules, and the document
        // then has no analyzer.
        Scheme scheme("{\"type\": \"markdown\"}", QByteArray());
        ASSERT_TRUE(scheme.language);
        ASSERT_TRUE(scheme.language->outlineRules());
        EXPECT_EQ(scheme.language->outlineRules()->ruleCount(), 0);
        auto document = scheme.open("x");
        EXPECT_FALSE(document->HasOutlineAnalyzer());
    }
    const QByteArray outline = R"o({
 "type": "syntax",
 "patterns": [
  {"name": "both", "match": "a", "begin": "b", "end": "c"},
  {"name": "noEnd", "begin": "b", "middle": "m"},
  {"name": "middleOnly", "middle": "m"},
  {"name": "bad", "match": "("},
  {"name": "many", "match": "(?<g1>x)(?<g2>x)(?<g3>x)(?<g4>x)(?<g5>x)(?<g6>x)(?<g7>x)(?<g8>x)(?<g9>x)(?<g10>x)(?<g11>x)(?<g12>x)(?<g13>x)(?<g14>x)(?<g15>x)(?<g16>x)(?<g17>x)(?<g18>x)(?<g19>x)(?<g20>x)(?<g21>x)(?<g22>x)(?<g23>x)(?<g24>x)(?<g25>x)(?<g26>x)(?<g27>x)(?<g28>x)(?<g29>x)(?<g30>x)(?<g31>x)(?<g32>x)"}
 ],
 "regions": [
  {"sequence": ["both"], "title": "${g31}${g32}"},
  {"sequence": ["unknown"]},
  {"sequence": ["middleOnly", "middleOnly"]},
  {"sequence": ["many"], "title": "${g31}${g32}"}
 ]
})o";
    Scheme scheme(outline, QByteArray());
    const Lang::Outline* rules = scheme.language->outlineRules();
    ASSERT_TRUE(rules);
    // Three of the five patterns stay: "noEnd" has a begin without an end, and the expression of
    // "bad" does not compile.
    ASSERT_EQ(rules->ruleCount(), 3);
    EXPECT_EQ(rules->rules[0]->name, "both");
    EXPECT_EQ(rules->rules[0]->kind(), Lang::OutlineRule::Single);
    // When a match is given, begin and end are ignored, so a single pattern remains.
    EXPECT_EQ(rules->rules[0]->patterns.size(), 1u);
    EXPECT_EQ(rules->rules[1]->name, "middleOnly");
    EXPECT_EQ(rules->rules[1]->kind(), Lang::OutlineRule::BranchBlock);
    EXPECT_EQ(rules->regionCount(), 2);
    const Lang::OutlineRule& many = *rules->rules[2];
    ASSERT_EQ(many.captures.size(), 1u);
    // Named groups are numbered from left to right, so g31 is group 31 and g32 is group 32. The
    // title asks for both, but only group 31 is recorded.
    EXPECT_EQ(many.captures[0].group, 31);
}
