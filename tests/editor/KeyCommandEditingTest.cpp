// The editing keyboard commands reach the areas that carry them out when sent as messages, as a
// key binding or a macro sends them.

#include "document/Document.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <string>

TEST(KeyCommandEditing, EditingIdsChangeTheTextThroughTheMessagePath)
{
    const struct {
        int id;
        int spans;
        const char* start;
        int64_t caret;
        const char* expected;
    } cases[] = {
        {2326, 0, "abc", 2, "ac"},             // delete back
        {2329, 0, "ab", 1, "a\r\nb"},          // new line, in the document's line-end mode
        {20185, 0, "one\ntwo\n", 5, "one\n"},  // delete line
        {2341, 0, "abc def", 1, "ABC def"},    // upper case of the word at the caret
        {2469, 0, "ab\n", 1, "ab\nab\n"},      // duplicate the caret line
        {20184, -1, "a\nb\n", 2, "b\na\n"},   // move the caret line up
        {2327, 0, "x", 0, "\tx"},              // indent
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        engine.document()->InsertText(0, c.start, int64_t(std::char_traits<char>::length(c.start)));
        engine.SetEmptySelection(SelectionPosition(c.caret));
        EXPECT_FALSE(engine.send(c.id, c.spans).isValid()) << c.id << ": keyboard commands answer nothing";
        EXPECT_EQ(engine.document()->GetTextRange(0, -1), c.expected) << c.id;
    }
}
