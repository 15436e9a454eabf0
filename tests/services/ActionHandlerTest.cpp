/*
 * Runs commands by name through invokeMethod on a receiver whose methods differ in overloads,
 * parameter types and access. A command carries a prefix, a method name and named argument texts;
 * the handler has to find a method whose parameter names fit, convert the texts and call it. The
 * outcome is read from the returned bool, from the QVariant result, or from the calls list that
 * void methods append to. Every test builds its own receiver, so that list starts empty, while the
 * method table is shared between receivers.
 */
#include "services/ActionHandler.h"
#include "services/ActionParser.h"
#include "support/QtPrinters.h"

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// An ancestor whose name begins with "Super" contributes its methods to the table.
class SuperCommandBase : public QObject
{
    Q_OBJECT
public:
    // Log of the void methods that ran, in call order. The texts differ per overload, so an entry
    // also tells which one was chosen.
    QStringList calls;

public slots:
    void greet(const QString& who) { calls << QStringLiteral("base greet ") + who; }
    void inherited() { calls << QStringLiteral("inherited"); }
};

// QObject's side has to stay first in the base list, because moc requires the QObject-derived base
// there.
class CommandReceiver : public SuperCommandBase, public ActionHandler
{
    Q_OBJECT
public:
    const MethodTable& methods() const override
    {
        // Built at the first call and then shared by every receiver, so the table must not depend
        // on the state of one object.
        static const MethodTable table = collectMethods();
        return table;
    }
    QList<QByteArray> prefixes() const override { return {"session", "terminal"}; }
    // Only withDefault has defaults. They are texts like a command's own arguments, so "7" still
    // has to be converted to int.
    QMap<QByteArray, QByteArray> defaultArguments(const QByteArray& name) const override
    {
        if (name == "withDefault")
            return {{"count", "7"}, {"label", "fallback"}};
        return {};
    }

    Q_INVOKABLE int add(int a, int b) { return a + b; }
    Q_INVOKABLE QString pick(const QString& text) { return QStringLiteral("one:") + text; }
    Q_INVOKABLE QString pick(const QString& text, int times) { return QStringLiteral("two:") + text.repeated(times); }
    // These two overloads share the parameter name "point", so names alone cannot separate them;
    // only the type can, as a text does not convert to QPoint.
    Q_INVOKABLE void place(const QPoint& point) { calls << QStringLiteral("place %1").arg(point.x()); }
    Q_INVOKABLE void place(const QString& point) { calls << QStringLiteral("place text ") + point; }
    Q_INVOKABLE bool flag(bool on) { return on; }
    Q_INVOKABLE int orient(Qt::Orientation orientation) { return int(orientation); }
    Q_INVOKABLE qlonglong wide(qlonglong value) { return value; }
    Q_INVOKABLE qulonglong unsignedWide(qulonglong value) { return value; }
    // Returns the character's numeric value, so the test can compare it with int('x') or with 0
    // for an empty text.
    Q_INVOKABLE int character(char c) { return c; }
    Q_INVOKABLE QByteArray raw(const QByteArray& bytes) { return bytes; }
    Q_INVOKABLE QString variant(const QVariant& value) { return value.toString(); }
    Q_INVOKABLE QString withDefault(const QString& label, int count) { return label.repeated(count); }
    // Takes a QPoint like the first place(), but has no text overload to fall back on.
    Q_INVOKABLE void unsupported(const QPoint& point) { calls << QStringLiteral("unsupported %1").arg(point.x()); }
    // In C++ this declaration hides the ancestor's greet, yet the meta-object still lists both, so
    // a command can reach either one.
    Q_INVOKABLE void greet(const QString& who, const QString& how) { calls << how + QLatin1Char(' ') + who; }

signals:
    // Qt declares signals public and the meta-object lists them as methods, so access alone would
    // not keep a command from emitting this one.
    void fired(const QString& text);

private slots:
    void secret() { calls << QStringLiteral("secret"); }

protected:
    // Invokable but protected: the meta-object knows it, and only its access level tells it apart
    // from the callable methods.
    Q_INVOKABLE void guarded() { calls << QStringLiteral("guarded"); }
};

// Builds a command directly, without parsing any text. The default prefix is one that
// CommandReceiver accepts, so a test names a prefix only when the prefix matters.
ActionParser command(const QByteArray& name, QMap<QByteArray, QByteArray> arguments = {},
                     const QByteArray& prefix = "session")
{
    ActionParser c;
    c.name = name;
    c.prefix = prefix;
    c.arguments = std::move(arguments);
    return c;
}

} // namespace

// The prefix is compared with case: "terminal" runs add and gives 2 + 3 = 5, while "Session" and
// an empty prefix are refused. A refused command must leave the caller's result as it was, which
// the marker text shows.
TEST(ActionHandler, RunsOnlyCommandsWithAnAcceptedPrefix)
{
    CommandReceiver receiver;
    QVariant result;
    EXPECT_TRUE(receiver.invokeMethod(command("add", {{"a", "2"}, {"b", "3"}}, "terminal"), &result));
    EXPECT_EQ(result.toInt(), 5);
    result = QStringLiteral("untouched");
    EXPECT_FALSE(receiver.invokeMethod(command("add", {{"a", "2"}, {"b", "3"}}, "Session"), &result));
    EXPECT_FALSE(receiver.invokeMethod(command("add", {{"a", "2"}, {"b", "3"}}, ""), &result));
    EXPECT_EQ(result.toString(), QStringLiteral("untouched"));
}

// With {text} the one-parameter pick runs; with {text, times} the other repeats "ab" three times.
// A parameter without a value rules an overload out, and so does an argument that no parameter
// takes.
TEST(ActionHandler, ChoosesTheOverloadWhoseParameterNamesAreAllGiven)
{
    CommandReceiver receiver;
    QVariant result;
    ASSERT_TRUE(receiver.invokeMethod(command("pick", {{"text", "ab"}}), &result));
    EXPECT_EQ(result.toString(), QStringLiteral("one:ab"));
    ASSERT_TRUE(receiver.invokeMethod(command("pick", {{"text", "ab"}, {"times", "3"}}), &result));
    EXPECT_EQ(result.toString(), QStringLiteral("two:ababab"));
    // A name no parameter has: fewer parameters than arguments, or a parameter left without a value.
    EXPECT_FALSE(receiver.invokeMethod(command("pick", {{"text", "ab"}, {"other", "1"}}), &result));
    // One argument matches the shorter overload in number, but its parameter "text" gets no value,
    // so the count alone is not enough.
    EXPECT_FALSE(receiver.invokeMethod(command("pick", {{"times", "2"}}), &result));
    EXPECT_FALSE(receiver.invokeMethod(command("pick", {{"text", "a"}, {"times", "2"}, {"x", "1"}}), &result));
}

TEST(ActionHandler, RefusesAnOverloadWhoseParameterTypeCannotBeConverted)
{
    CommandReceiver receiver;
    // The QPoint overload is refused and the text overload of the same name runs instead.
    EXPECT_TRUE(receiver.invokeMethod(command("place", {{"point", "5"}}), nullptr));
    EXPECT_EQ(receiver.calls, QStringList{QStringLiteral("place text 5")});
    // With no other overload nothing is called, not even with an empty value.
    EXPECT_FALSE(receiver.invokeMethod(command("unsupported", {{"point", "5"}}), nullptr));
    // Still the single entry from place(), so unsupported() did not run.
    EXPECT_EQ(receiver.calls.size(), 1);
}

// Four kinds of method must stay out of reach: a signal, a private slot, a protected invokable and
// QObject's own slot. The public slot inherited() runs last, to show that the receiver does answer
// commands.
TEST(ActionHandler, CallsOnlyPublicSlotsAndInvokableMethods)
{
    CommandReceiver receiver;
    int fired = 0;
    QObject::connect(&receiver, &CommandReceiver::fired, [&fired] { ++fired; });
    EXPECT_FALSE(receiver.invokeMethod(command("fired", {{"text", "x"}}), nullptr));
    EXPECT_FALSE(receiver.invokeMethod(command("secret"), nullptr));
    EXPECT_FALSE(receiver.invokeMethod(command("guarded"), nullptr));
    // QObject's own methods are not part of any table.
    EXPECT_FALSE(receiver.invokeMethod(command("deleteLater"), nullptr));
    // The return value alone would not show that a refused method had run after all, so the
    // counter and the log are checked too.
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(receiver.calls.isEmpty());
    EXPECT_TRUE(receiver.invokeMethod(command("inherited"), nullptr));
    EXPECT_EQ(receiver.calls, QStringList{QStringLiteral("inherited")});
}

TEST(ActionHandler, TriesAncestorOverloadsBeforeTheDerivedClass)
{
    CommandReceiver receiver;
    // Both greet overloads accept {who}; only the ancestor's has exactly one parameter, and
    // with {who, how} only the derived one fits.
    EXPECT_TRUE(receiver.invokeMethod(command("greet", {{"who", "Ann"}}), nullptr));
    EXPECT_TRUE(receiver.invokeMethod(command("greet", {{"who", "Bo"}, {"how", "hi"}}), nullptr));
    // The two entries come from different classes: the ancestor writes "base greet " before the
    // name, and the derived method puts "how" before "who".
    EXPECT_EQ(receiver.calls, (QStringList{QStringLiteral("base greet Ann"), QStringLiteral("hi Bo")}));
}

// Each row sends one text to one method and tells whether the call takes place and what it
// returns. Text that is no number becomes 0, but a number outside the parameter's range refuses
// the call instead of being cut to fit.
TEST(ActionHandler, ConvertsArgumentTextsByParameterType)
{
    CommandReceiver receiver;
    struct Case
    {
        QByteArray method;
        QByteArray argument;
        QByteArray text;
        bool called;
        // Compared only when called is true; refused rows leave it empty.
        QVariant expected;
    };
    // For add the second operand is always 2, so "-12" gives -10 and "abc" gives 0 + 2 = 2. The
    // refused 2147483648 is one above the largest 32-bit int. 9000000000 fits only the 64-bit
    // type, and 18446744073709551615 is the largest unsigned 64-bit value.
    const Case cases[] = {
        {"flag", "on", "true", true, true},
        {"flag", "on", "1", true, true},
        {"flag", "on", "false", true, false},
        {"flag", "on", "0", true, false},
        {"flag", "on", "", true, false},
        {"orient", "orientation", "2", true, 2},
        {"add", "a", "-12", true, -10},
        {"add", "a", "abc", true, 2},         // no number: 0
        {"add", "a", "2147483648", false, {}}, // out of range: refused
        {"add", "a", "-2147483649", false, {}},
        {"wide", "value", "9000000000", true, qlonglong(9000000000LL)},
        {"wide", "value", "99999999999999999999", false, {}},
        {"unsignedWide", "value", "18446744073709551615", true, qulonglong(18446744073709551615ULL)},
        {"unsignedWide", "value", "-1", false, {}},
        {"character", "c", "xyz", true, int('x')},
        {"character", "c", "", true, 0},
        {"raw", "bytes", "\xc3\xa9t\xc3\xa9", true, QByteArray("\xc3\xa9t\xc3\xa9")},
        {"variant", "value", "held", true, QStringLiteral("held")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + " " + c.text).constData());
        QMap<QByteArray, QByteArray> arguments{{c.argument, c.text}};
        // add has two parameters and no defaults, so without "b" it would be refused for a missing
        // value and not for the text under test.
        if (c.method == "add")
            arguments.insert("b", "2");
        QVariant result = QStringLiteral("untouched");
        EXPECT_EQ(receiver.invokeMethod(command(c.method, arguments), &result), c.called);
        if (c.called) {
            EXPECT_EQ(result, c.expected);
        } else {
            EXPECT_EQ(result.toString(), QStringLiteral("untouched"));
        }
    }
}

// A default is used only for a parameter the command does not name. With count 2 the label comes
// from the defaults, giving "fallback" twice; with label "x" the count is 7, giving seven letters.
TEST(ActionHandler, DefaultArgumentsFillWhatTheCommandLeavesOut)
{
    CommandReceiver receiver;
    QVariant result;
    ASSERT_TRUE(receiver.invokeMethod(command("withDefault", {{"count", "2"}}), &result));
    EXPECT_EQ(result.toString(), QStringLiteral("fallbackfallback"));
    ASSERT_TRUE(receiver.invokeMethod(command("withDefault", {{"label", "x"}}), &result));
    EXPECT_EQ(result.toString(), QStringLiteral("xxxxxxx"));
}

// A successful call to a void method resets the result to an invalid QVariant, so the earlier 5
// cannot be taken for a return value. A refused call, in contrast, leaves the result alone.
TEST(ActionHandler, ClearsTheResultOfAMethodReturningNothing)
{
    CommandReceiver receiver;
    QVariant result = 5;
    EXPECT_TRUE(receiver.invokeMethod(command("inherited"), &result));
    EXPECT_FALSE(result.isValid());
}

#include "ActionHandlerTest.moc"
