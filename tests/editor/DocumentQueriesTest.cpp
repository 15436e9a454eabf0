// The messages that answer from the document's services, over a real document.
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <string>

TEST(DocumentQueries, AnswerFromTheText)
{
    HeadlessEngine engine;
    const std::string text = "  ab\n\tc\xc3\xa9z\n";
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    engine.send(2160, 6, 6);

    struct Case {
        int message;
        QVariant wParam;
        QVariant lParam;
        QVariant expected;
    };
    const Case cases[] = {
        {2153, 0, {}, QVariant::fromValue(std::string("  ab\n"))},
        {2153, -1, {}, QVariant::fromValue(std::string("\tc\xc3\xa9z\n"))},
        {2153, 9, {}, QVariant::fromValue(std::string())},
        {2182, 4, {}, QVariant::fromValue(std::string("  ab"))},
        {2182, 500, {}, QVariant::fromValue(text)},
        {30019, 7, 9, QVariant::fromValue(std::string("\xc3\xa9"))},
        {30019, 9, 7, QVariant::fromValue(std::string("\xc3\xa9"))},
        {30020, 6, 10, QVariant(QString::fromUtf8("c\xc3\xa9z"))},
        {2417, 9, {}, QVariant(qlonglong(7))},
        {2418, 7, {}, QVariant(qlonglong(9))},
        {2633, 5, 11, QVariant(qlonglong(5))},
        {2127, 0, {}, QVariant(2)},
        {2128, 1, {}, QVariant(qlonglong(6))},
        {30034, 7, {}, QVariant(int(static_cast<signed char>('\xc3')))},
        {30034, -1, {}, QVariant(0)},
        {2183, {}, {}, QVariant(qlonglong(text.size()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QVariant answer = engine.send(c.message, c.wParam, c.lParam);
        EXPECT_EQ(answer.userType(), c.expected.userType());
        if (c.expected.userType() == qMetaTypeId<std::string>())
            EXPECT_EQ(answer.value<std::string>(), c.expected.value<std::string>());
        else
            EXPECT_EQ(answer, c.expected);
    }
}

TEST(DocumentQueries, RemoveRangeChecksItsArguments)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "abcdef", 6);
    engine.send(2645, -1, 2);
    engine.send(2645, 2, -5);
    engine.send(2645, 9, 1);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "abcdef");
    engine.send(2645, 4, 50);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "abcd");
    engine.send(2645, 1, 2);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "ad");
}
