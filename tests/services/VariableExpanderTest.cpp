#include "app/SuperApplication.h"
#include "services/VariableExpander.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Names resolve to "<name>"; names starting with "bad" or "pre" give an invalid value.
QVariant resolve(const QString& name)
{
    if (name.startsWith("bad") || name.startsWith("pre"))
        return QVariant();
    if (name == "empty")
        return QString();
    return QStringLiteral("<%1>").arg(name);
}

TEST(VariableExpander, ReferencesAndEscapes)
{
    struct Case
    {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"$(A)", "<A>"},
        {"x $(A) y $(B)z", "x <A> y <B>z"},
        {"$(  A\t)", "<A>"},
        {"$(empty)!", "!"},
        {"$(bad) $(A)", "$(bad) <A>"},
        {"$(A", "$(A"},
        {"A)", "A)"},
        // An odd number of backslashes escapes; backslashes are never removed.
        {R"(\$(A))", R"(\$(A))"},
        {R"(\\$(A))", R"(\\<A>)"},
        {R"(\\\$(A))", R"(\\\$(A))"},
        // An escaped ")" does not end a reference; the next one does.
        {R"($(A\) x))", R"(<A\) x>)"},
        {R"($(A\\))", R"(<A\\>)"},
        {R"($(A\))", R"($(A\))"},
        // The inner reference first, then the outer one with the name that results.
        {"$(x$(A)y)", "<x<A>y>"},
        {"$(b$(ad))", "<b<ad>>"},
        {"$(pre $(A)) $(B)", "$(pre <A>) <B>"},
        // Non-ASCII text around references.
        {"ä$(Ü)ö", "ä<Ü>ö"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariableExpander::expandWith(QString::fromUtf8(c.text), resolve), QString::fromUtf8(c.expanded))
            << c.text;
}

using VariableExpanderWindowTest = AppWindowsFixture;

TEST_F(VariableExpanderWindowTest, WithoutMainWindowTextStaysUnchanged)
{
    qputenv("VELM_TEST_VAR", "env");
    EXPECT_EQ(VariableExpander(nullptr).expand("$(VELM_TEST_VAR)"), "$(VELM_TEST_VAR)");
    qunsetenv("VELM_TEST_VAR");
}

TEST_F(VariableExpanderWindowTest, NamesResolveThroughTheVariablesThenTheEnvironment)
{
    profile.writeGlobal("velm.variables", R"({ "Answer": { "value": 42 }, "NoValue": {},
        "VELM_TEST_VAR": { "value": [1] } })");
    qputenv("VELM_TEST_ENV", "from env");
    qputenv("VELM_TEST_VAR", "shadowed");
    MainWindow* window = app()->createMainWindow(QByteArray());
    // Without a context the first main window resolves.
    for (QWidget* context : {static_cast<QWidget*>(window), static_cast<QWidget*>(nullptr)}) {
        const VariableExpander expander(context);
        EXPECT_EQ(expander.expand("$(Answer) $(VELM_TEST_ENV)"), "42 from env");
        EXPECT_EQ(expander.expand("[$(VELM_TEST_UNSET)]"), "[]");
        // An entry without "value" is invalid: the reference stays.
        EXPECT_EQ(expander.expand("$(NoValue)"), "$(NoValue)");
    }
    EXPECT_EQ(windowVariable(window, "VELM_TEST_VAR"), QVariant(QVariantList{1}));
    qunsetenv("VELM_TEST_ENV");
    qunsetenv("VELM_TEST_VAR");
}

} // namespace
