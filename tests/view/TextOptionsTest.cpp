// The text widget's "text.*" options over a temporary profile: the kit-prefixed look-up, the
// order a new view applies them in, and the live changes that reach open views.
#include "TextViewFixture.h"

#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// A view reads its options while it is constructed, so a test calls load() before it creates any
// view.
class TextOptions : public ::testing::Test
{
protected:
    // Loads the profile with this built-in configuration.
    void load(const QByteArray& config)
    {
        profile.writeGlobal(QStringLiteral("velm.config"), config);
        profile.load();
    }
    SuperApplication* app() const { return SuperApplication::instance(); }

    TestProfile profile;
};

// A profile of its own for one case of a table, loaded with this built-in configuration.
std::unique_ptr<TestProfile> profileWith(const char* config)
{
    // The caller keeps the returned pointer for the whole case, so the profile outlives the views
    // that read it and is gone before the next case loads its own.
    auto profile = std::make_unique<TestProfile>();
    profile->writeGlobal(QStringLiteral("velm.config"), config);
    profile->load();
    return profile;
}

} // namespace

TEST_F(TextOptions, KitValuesOverrideGlobalOnesAndViewsOutsideKitsTakeDefaults)
{
    struct Case {
        const char* config;
        int inKit;
        int outside;
    };
    // The kit window is named "EditorWindow", which makes "editor." the prefix for its views. In
    // the first case 2 therefore wins over the global 8. A view outside a kit gets 4 even where
    // the global value is 8, and a "terminal." key means nothing to the editor kit.
    const Case cases[] = {
        {R"({ "text.tabSize" : 8, "editor.text.tabSize" : 2 })", 2, 4},
        {R"({ "text.tabSize" : 8 })", 8, 4},
        {R"({ "terminal.text.tabSize" : 3 })", 4, 4},
        {"{}", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const auto local = profileWith(c.config);
        FakeKitWindow kit;
        // The kit is the widget's parent, yet both live on the stack. The view has to be declared
        // after the kit so that it is destroyed first and leaves its parent; otherwise the kit
        // would delete an object it did not allocate.
        TextEdit inKit(&kit);
        TextEdit outside;
        EXPECT_EQ(inKit.tabSize(), c.inKit);
        EXPECT_EQ(outside.tabSize(), c.outside);
    }
}

TEST_F(TextOptions, OnlyTextKeysAreLookedUp)
{
    load(R"({ "grep.leadingContextLines" : 3, "text.caretPeriod" : 250 })");
    FakeKitWindow kit;
    TextEdit view(&kit);
    EXPECT_FALSE(view.option("grep.leadingContextLines", 5).isValid()) << "not even the default";
    // The stored 250 wins over the default of 500 passed in, while the key missing from the file
    // gives back the passed 7.
    EXPECT_EQ(view.option("text.caretPeriod", 500).toInt(), 250);
    EXPECT_EQ(view.option("text.missing", 7).toInt(), 7);
}

TEST_F(TextOptions, AbsentOptionsGiveTheCodeDefaultsAndTheShippedFileGivesLinuxLineEnds)
{
    load("{}");
    FakeKitWindow kit;
    TextEdit view(&kit);
    EXPECT_EQ(view.eol(), Orsk::CRLF);
    EXPECT_EQ(view.zoomFactor(), 0);
    EXPECT_EQ(view.wrapMode(), Orsk::NoWrap);
    EXPECT_EQ(view.indentSize(), 4);

    TestProfile shipped(true);
    // The shipped profile is loaded before its view is made, since the line end is taken over at
    // construction. Both views share one kit, so the configuration is what makes the difference.
    shipped.load();
    TextEdit shippedView(&kit);
    EXPECT_EQ(shippedView.eol(), Orsk::LF);
}

TEST_F(TextOptions, WrapModeFollowsTheWrapSwitch)
{
    struct Case {
        const char* config;
        Orsk::WrapMode mode;
    };
    // The switch decides first: when it is false, mode 1 has no effect. When it is true, a missing
    // mode or an unknown one such as 7 falls back to word wrap.
    const Case cases[] = {
        {R"({ "text.wrapEnabled" : true, "text.wrapMode" : 1 })", Orsk::CharWrap},
        {R"({ "text.wrapEnabled" : true, "text.wrapMode" : 2 })", Orsk::WordWrap},
        {R"({ "text.wrapEnabled" : true, "text.wrapMode" : 7 })", Orsk::WordWrap},
        {R"({ "text.wrapEnabled" : true })", Orsk::WordWrap},
        {R"({ "text.wrapEnabled" : false, "text.wrapMode" : 1 })", Orsk::NoWrap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const auto local = profileWith(c.config);
        FakeKitWindow kit;
        TextEdit view(&kit);
        EXPECT_EQ(view.wrapMode(), c.mode);
    }
}

TEST_F(TextOptions, NumbersBeyondIntOrOfAnotherTypeStayInRange)
{
    const int most = std::numeric_limits<int>::max();
    struct Case {
        const char* config;
        int tabSize;
        int indentSize;
        int caretPeriod; // the engine's: at least 100, and a period that fits beside its state bits
    };
    // Numeric strings are read as numbers. Values that are too large stop at 10000 for both widths
    // and at 2147483647 >> 3 = 268435455 for the caret period; values that are too small stop at 1
    // and 100. Words, and true for the indent, count as absent and give 4, 4 and 500.
    const Case cases[] = {
        {R"({ "text.tabSize" : "8", "text.indentSize" : 2, "text.caretPeriod" : "250" })", 8, 2, 250},
        // Cut to int, 777777777777777778 was -1633477518.
        {R"({ "text.tabSize" : 777777777777777778, "text.indentSize" : "7777777",
              "text.caretPeriod" : 777777777777777778 })", 10000, 10000, most >> 3},
        {R"({ "text.tabSize" : -2147483649, "text.caretPeriod" : -5 })", 1, 4, 100},
        {R"({ "text.tabSize" : "eight", "text.indentSize" : true, "text.caretPeriod" : "slow" })", 4, 4, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const auto local = profileWith(c.config);
        FakeKitWindow kit;
        // A virtual call made while the TextEdit base is being constructed does not reach the
        // override of send() in CountingTextEdit, so what the constructor sends is not recorded.
        CountingTextEdit view(&kit);
        view.applyOptions(); // once more, now that the sent messages are counted
        EXPECT_EQ(view.tabSize(), c.tabSize);
        EXPECT_EQ(view.indentSize(), c.indentSize);
        EXPECT_EQ(view.send(Message::caretPeriod).toInt(), c.caretPeriod);
    }
}

TEST_F(TextOptions, OptionsAreAppliedInTheirFixedOrder)
{
    // One margin is configured so that message 30063 has something to carry; its map is checked at
    // the end.
    load(R"({ "text.margins" : [ { "name" : "number", "type" : 2 } ] })");
    FakeKitWindow kit;
    CountingTextEdit view(&kit);
    view.clear();
    view.applyOptions();
    // Messages with other ids may come in between, as the loop below skips them. An id from this
    // list that is sent twice shows up twice in seen and fails the comparison, so both the order
    // and the single sending are fixed.
    const QList<int> order = {30053, 30065, 30029, 30031, 30033, 2188,  30036, 30037, 30038, 2356,  30066,
                              30067, 30068, 30069, 2096,  30049, 30050, 30048, 30054, 30062, 30063, 30060,
                              20171, 30098, 20085, 30099, 30100, 2596,  2021,  30104, 30105, 2373,  30051};
    QList<int> seen;
    for (const int id : view.sent) {
        if (order.contains(id))
            seen.append(id);
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(view.lastWParam[30063].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("number"));
}

TEST_F(TextOptions, LiveChangesReachOpenViews)
{
    load(R"({ "text.tabSize" : 8, "editor.text.tabSize" : 2 })");
    FakeKitWindow kit;
    TextEdit editor(&kit);
    // This kit's prefix is "terminal.", for which the profile has no tab size, so its view starts
    // with the global 8 while the editor view starts with its own 2.
    FakeKitWindow terminalKit(nullptr, QStringLiteral("Terminal"));
    TextEdit terminal(&terminalKit);
    ASSERT_EQ(editor.tabSize(), 2);
    ASSERT_EQ(terminal.tabSize(), 8);

    app()->setOption("terminal.text.tabSize", 3);
    EXPECT_EQ(editor.tabSize(), 2) << "another kit's option";
    EXPECT_EQ(terminal.tabSize(), 3);
    app()->setOption("editor.text.tabSize", 6);
    EXPECT_EQ(editor.tabSize(), 6);
    EXPECT_EQ(terminal.tabSize(), 3);
    // A live change is handed to the open views as it stands, without the kit look-up that a new
    // view makes. That is why 5 replaces the 6 set under the editor's own key.
    app()->setOption("text.tabSize", 5);
    EXPECT_EQ(editor.tabSize(), 5) << "a global change reaches views of a kit that overrides it";

    // Removing an option changes nothing in open views.
    app()->setOption("text.tabSize", QVariant());
    EXPECT_EQ(editor.tabSize(), 5);

    // A mode change while wrapping is off switches wrapping on.
    ASSERT_EQ(editor.wrapMode(), Orsk::NoWrap);
    app()->setOption("text.wrapMode", 1);
    EXPECT_EQ(editor.wrapMode(), Orsk::CharWrap);
    app()->setOption("text.wrapEnabled", false);
    EXPECT_EQ(editor.wrapMode(), Orsk::NoWrap);
    app()->setOption("text.wrapEnabled", true);
    EXPECT_EQ(editor.wrapMode(), Orsk::CharWrap) << "the enabled switch re-reads the mode, still 1";
    // The number of options that act on open views is fixed here, so adding or removing one means
    // changing this number too.
    EXPECT_EQ(TextView::liveOptionCount(), 36);
}

TEST_F(TextOptions, TheKitsKeyModeReachesItsViewsAsTheWindowsMode)
{
    load("{}");
    FakeKitWindow kit;
    CountingTextEdit view(&kit);
    CountingTextEdit outside;
    // Messages recorded before this point are dropped, so the count of 1 below belongs to the
    // option change alone.
    view.clear();
    app()->setOption("editor.keyMode", int(Orsk::CommandMode));
    ASSERT_EQ(view.counts[30051], 1);
    EXPECT_EQ(view.lastWParam[30051].toInt(), kit.keyMode());
    EXPECT_EQ(kit.keyMode(), int(Orsk::CommandMode));
    // count() is used because operator[] would add an entry with value 0 for an id that was not
    // sent.
    EXPECT_EQ(outside.counts.count(30051), 0u) << "a view outside any kit has no key mode";
}

TEST_F(TextOptions, HighlightSwitchesTakeEffectAtTheirNextUse)
{
    load("{}");
    FakeKitWindow kit;
    CountingTextEdit view(&kit);
    view.clear();
    // The handler is called directly and sends 20025 only while the option is on, as it is by
    // default. Setting the option sends no 20025 itself, so the count goes 1, 1, 2 over the three
    // calls.
    view.onSchemePairChanged();
    EXPECT_EQ(view.counts[20025], 1);
    app()->setOption("text.highlightPair", false);
    view.onSchemePairChanged();
    EXPECT_EQ(view.counts[20025], 1);
    app()->setOption("editor.text.highlightPair", true);
    view.onSchemePairChanged();
    EXPECT_EQ(view.counts[20025], 2);
}

TEST_F(TextOptions, ZoomIsSharedByEveryKit)
{
    load("{}");
    FakeKitWindow kit;
    TextEdit view(&kit);
    FakeKitWindow terminalKit(nullptr, QStringLiteral("Terminal"));
    TextEdit other(&terminalKit);
    view.setZoomFactor(3);
    // The notification handler is called by hand. It stores the factor under the key without a kit
    // prefix, and that global change is what carries the 3 to the terminal kit's view.
    view.onZoomed(3);
    EXPECT_EQ(profile.config()->settings()->value("text.zoomFactor").toInt(), 3);
    EXPECT_FALSE(profile.config()->settings()->value("editor.text.zoomFactor").isValid());
    EXPECT_EQ(other.zoomFactor(), 3) << "the change reaches the other kit's views";
}
