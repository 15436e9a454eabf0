/*
 * Checks the script environment by running short scripts in it and reading the results back as
 * QJSValue. An engine is built on a window object, and optionally an application object, and gives
 * scripts the globals Velm, window, editor and application. A thrown error comes back as the
 * result of evaluateScript, so the tests ask isError() and catch nothing. Each test makes its own
 * window before its engine, which takes a pointer to it.
 */
#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaEnum>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Stands in for a main window: scripts reach its "editor" property as window.editor.
class ScriptWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* editor READ editor CONSTANT)
public:
    ScriptWindow() { m_editor.setObjectName(QStringLiteral("theEditor")); }
    QObject* editor() { return &m_editor; }

private:
    QObject m_editor;
};

} // namespace

TEST(JsEngine, VelmCarriesEveryEnumerationKey)
{
    ScriptWindow window;
    JsEngine* engine = new JsEngine(&window);
    struct Case
    {
        const char* key;
        int value;
    };
    const Case cases[] = {{"CommandMode", 1}, {"NATIVE", -1}, {"UserButton", 32768}, {"ShellOpened", 11},
                          {"DecAltSepcial", 5}, {"Closing", 5}, {"Listening", 6}, {"Vertical", 2},
                          {"CriticalMessage", 5}, {"Error", -1}, {"CharsetMax", 26}};
    for (const Case& c : cases) {
        const QJSValue v = engine->evaluateScript(QStringLiteral("Velm.%1").arg(QLatin1String(c.key)));
        // An undefined value converts to 0 and no listed value is 0, so a missing key fails here
        // too. Values may repeat (DecAltSepcial, Closing and CriticalMessage are all 5); only the
        // names must differ.
        EXPECT_EQ(v.toInt(), c.value) << c.key;
    }
    // An enumeration's own name is no key.
    EXPECT_TRUE(engine->evaluateScript(QStringLiteral("Velm.KeyMode")).isUndefined());

    // Every key of every enumeration is there, and no key name occurs twice.
    const QMetaObject& meta = Orsk::staticMetaObject;
    // Pins the number of enumerations: registering another one in Orsk means raising this count.
    EXPECT_EQ(meta.enumeratorCount(), 20);
    // The set drops repeated names while the counter does not: a name used by two enumerations
    // would add 2 to keys but 1 to seen, and the sizes would differ.
    QSet<QByteArray> seen;
    int keys = 0;
    for (int e = 0; e < meta.enumeratorCount(); ++e) {
        for (int k = 0; k < meta.enumerator(e).keyCount(); ++k, ++keys)
            seen.insert(meta.enumerator(e).key(k));
    }
    EXPECT_EQ(seen.size(), keys);
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("Object.keys(Velm).length")).toInt(), keys);
    // A flags enumeration has two names, one for the flags type and one for the enumeration behind
    // it. Index 4 is its place in the meta object, so an enumeration put before it breaks these
    // three checks.
    EXPECT_STREQ(meta.enumerator(4).name(), "StandardButtons");
    EXPECT_STREQ(meta.enumerator(4).enumName(), "StandardButton");
    EXPECT_TRUE(meta.enumerator(4).isFlag());
}

TEST(JsEngine, GlobalsCannotBeChangedInStrictMode)
{
    ScriptWindow window;
    JsEngine engine(&window);
    const char* scripts[] = {"Velm.Extra = 1", "Velm.CommandMode = 5", "delete Velm.CommandMode",
                             "window = null", "application = null", "editor = null"};
    // Outside strict mode these writes and the delete would fail silently; the TypeError shows
    // both that the objects are locked and that the script ran as strict code.
    for (const char* script : scripts) {
        const QJSValue v = engine.evaluateScript(QString::fromLatin1(script));
        EXPECT_TRUE(v.isError()) << script;
        EXPECT_EQ(v.property(QStringLiteral("name")).toString(), QStringLiteral("TypeError")) << script;
    }
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("Velm.CommandMode")).toInt(), 1);
    EXPECT_TRUE(engine.evaluateScript(QStringLiteral("window === this.window")).toBool());
}

TEST(JsEngine, ErrorLineNumbersAreThoseOfTheScript)
{
    // A plain QObject has no editor property, yet the engine is built on it and runs scripts.
    QObject window;
    JsEngine engine(&window);
    const QJSValue first = engine.evaluateScript(QStringLiteral("undeclared = 1"));
    ASSERT_TRUE(first.isError());
    EXPECT_EQ(first.property(QStringLiteral("name")).toString(), QStringLiteral("ReferenceError"));
    EXPECT_EQ(first.property(QStringLiteral("lineNumber")).toInt(), 1);
    const QJSValue third = engine.evaluateScript(QStringLiteral("var a = 1;\nvar b = 2;\nnotDeclared = a + b;"));
    ASSERT_TRUE(third.isError());
    EXPECT_EQ(third.property(QStringLiteral("lineNumber")).toInt(), 3);
}

TEST(JsEngine, ExposesApplicationWindowAndEditor)
{
    ScriptWindow window;
    QObject application;
    application.setObjectName(QStringLiteral("theApplication"));
    JsEngine engine(&window, &application);
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("application.objectName")).toString(),
              QStringLiteral("theApplication"));
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("editor.objectName")).toString(), QStringLiteral("theEditor"));
    // Strict equality on objects compares identity, so the global and the window's property must
    // yield the same script object, not two wrappers of one editor.
    EXPECT_TRUE(engine.evaluateScript(QStringLiteral("window.editor === editor")).toBool());
    // Without an application argument the running application object is exposed.
    JsEngine defaultEngine(&window);
    EXPECT_EQ(defaultEngine.evaluateScript(QStringLiteral("application")).toQObject(), QCoreApplication::instance());
}

TEST(JsEngine, ScriptsNeverDeleteProgramObjects)
{
    QObject window;
    // The QPointer turns null if anything deletes the child, which is how the last check notices a
    // deletion.
    QPointer<QObject> child = new QObject(&window);
    {
        JsEngine engine(&window);
        // The value is still held during the collection. At the end of the block it goes first and
        // the engine after it, so the final check covers the engine's teardown as well.
        QJSValue wrapped = engine.wrapObject(child);
        EXPECT_EQ(wrapped.toQObject(), child.data());
        engine.engine()->collectGarbage();
    }
    EXPECT_FALSE(child.isNull());
}

TEST(JsEngine, ResetBuildsAFreshEnvironment)
{
    QObject window;
    JsEngine engine(&window);
    QPointer<QJSEngine> first = engine.engine();
    const quint64 firstGeneration = engine.generation();
    // Written through this because a bare assignment to an undeclared name throws in strict mode.
    engine.evaluateScript(QStringLiteral("this.leftover = 42"));
    engine.resetEngine();
    // The old engine still exists at this point, so the new one cannot have been given the same
    // address.
    EXPECT_NE(engine.engine(), first.data());
    EXPECT_NE(engine.generation(), firstGeneration);
    EXPECT_TRUE(engine.evaluateScript(QStringLiteral("typeof leftover")).toString() == QStringLiteral("undefined"));
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("Velm.LF")).toInt(), 2);
    // The old engine goes on a later turn of the event loop.
    EXPECT_FALSE(first.isNull());
    // Delivers the pending deferred deletions at once, in place of a turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(JsEngine, ScriptStringLiteralKeepsAnyTextInsideTheLiteral)
{
    QObject window;
    JsEngine engine(&window);
    // Each text could end or break a literal if pasted in raw: quotes, a backslash, line breaks,
    // and U+2028, which older script standards count as a line end. The null string must come back
    // as an empty one.
    const QString texts[] = {QStringLiteral("plain"), QStringLiteral("it's"), QStringLiteral("say \"hi\""),
                             QStringLiteral("back\\slash'); window.close('"), QStringLiteral("line\nbreak\r"),
                             QString(QChar(0x2028)) + QStringLiteral("sep"), QString()};
    for (const QString& text : texts) {
        const QJSValue v = engine.evaluateScript(scriptStringLiteral(text));
        ASSERT_FALSE(v.isError()) << text.toStdString();
        EXPECT_EQ(v.toString(), text);
    }
}

#include "JsEngineTest.moc"
