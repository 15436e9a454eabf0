#include "EditorKitFixture.h"
#include "services/JsEngine.h"
#include "editkit/EditorWindow.h"
#include "kit/ScriptConversions.h"

#include <QJSEngine>

namespace {

// A view class that scripts know: its pointer type is registered.
class KnownView : public StubView
{
    Q_OBJECT
public:
    using StubView::StubView;
};

// A subclass nobody registered: it travels as the nearest known class.
class DerivedKnownView : public KnownView
{
    Q_OBJECT
public:
    using KnownView::KnownView;
};

// A view of a class no script knows: nothing between it and the widget class is registered.
class UnknownView : public QWidget, public KitView
{
public:
    explicit UnknownView(QWidget* parent) : QWidget(parent) {}
    bool load(const QString&) override
    {
        setLoaded(true);
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap&) override { return nullptr; }
};

class ScriptConversionsTest : public EditorKitFixture
{
protected:
    ScriptConversionsTest()
    {
        qRegisterMetaType<KnownView*>("KnownView*");
        setUpWindow();
    }

    // What a script hands back for an object it was given: a plain QObject pointer.
    QVariant throughScript(QObject* object)
    {
        return window->jsEngine()->engine()->newQObject(object).toVariant();
    }
};

// The editor kit a value holds; null for anything else.
EditorWindow* editorKitOf(const QVariant& value)
{
    return qobject_cast<EditorWindow*>(kitWindowFromVariant(value));
}

} // namespace

// window.editor is the editor kit as its own class, for C++ readers and for scripts alike.
TEST_F(ScriptConversionsTest, EditorPropertyIsTheTypedEditorKit)
{
    ASSERT_NE(kit, nullptr);
    const QVariant editor = window->property("editor");
    EXPECT_EQ(editor.userType(), qMetaTypeId<EditorWindow*>());
    EXPECT_EQ(qvariant_cast<EditorWindow*>(editor), kit);
    EXPECT_EQ(editorKitOf(editor), kit);
    EXPECT_TRUE(window->property("terminal").isValid());
    EXPECT_EQ(qvariant_cast<QObject*>(window->property("terminal")), nullptr);

    ASSERT_NE(window->jsEngine(), nullptr);
    EXPECT_EQ(window->jsEngine()->evaluateScript("window.editor.objectName").toString(), "EditorWindow");
    EXPECT_TRUE(window->jsEngine()->evaluateScript("editor === window.editor").toBool());
    EXPECT_EQ(editorKitOf(window->jsEngine()->evaluateScript("editor").toVariant()), kit);
}

// Each reader takes its own class from a typed value or from a script's plain object, and
// gives null for other objects and for values that hold no object.
TEST_F(ScriptConversionsTest, ReadersAcceptTheirClassOnly)
{
    ASSERT_NE(group, nullptr);
    KitPane* pane = createKitPane(kit, QStringLiteral("Search"));
    ASSERT_NE(pane, nullptr);

    const QVariant groupValue = kitGroupToVariant(group);
    EXPECT_EQ(groupValue.userType(), qMetaTypeId<KitGroup*>());
    EXPECT_EQ(kitGroupFromVariant(groupValue), group);
    EXPECT_EQ(kitGroupFromVariant(throughScript(group)), group);
    EXPECT_EQ(kitPaneFromVariant(QVariant::fromValue(pane)), pane);
    EXPECT_EQ(kitPaneFromVariant(throughScript(pane)), pane);
    EXPECT_EQ(editorKitOf(window->activeKit()), kit);
    EXPECT_EQ(editorKitOf(throughScript(kit)), kit);
    EXPECT_TRUE(kitGroupToVariant(nullptr).isValid());
    EXPECT_EQ(kitGroupFromVariant(kitGroupToVariant(nullptr)), nullptr);

    const QVariant others[] = {QVariant(), QVariant(7), QVariant(QStringLiteral("EditorWindow")),
                               QVariant::fromValue(static_cast<QObject*>(window))};
    for (const QVariant& other : others) {
        EXPECT_EQ(kitGroupFromVariant(other), nullptr);
        EXPECT_EQ(editorKitOf(other), nullptr);
        EXPECT_EQ(kitPaneFromVariant(other), nullptr);
        EXPECT_EQ(kitViewFromVariant(other), nullptr);
    }
    EXPECT_EQ(kitGroupFromVariant(throughScript(kit)), nullptr);
    EXPECT_EQ(editorKitOf(groupValue), nullptr);
    EXPECT_EQ(kitPaneFromVariant(groupValue), nullptr);
    EXPECT_EQ(kitViewFromVariant(groupValue), nullptr);
}

// Views travel as their own registered class; a view class scripts do not know gives no value.
TEST_F(ScriptConversionsTest, ViewsTravelAsTheirOwnClass)
{
    auto* known = new KnownView(kit);
    auto* derived = new DerivedKnownView(kit);
    auto* unknown = new UnknownView(kit);
    group->insertView(known, -1, false);
    group->insertView(derived, -1, false);
    group->insertView(unknown, -1, false);

    const QVariant knownValue = kitViewToVariant(known);
    EXPECT_EQ(knownValue.userType(), qMetaTypeId<KnownView*>());
    EXPECT_EQ(qvariant_cast<KnownView*>(knownValue), known);
    EXPECT_EQ(kitViewFromVariant(knownValue), known);
    EXPECT_EQ(kitViewFromVariant(throughScript(known)), known);

    const QVariant derivedValue = kitViewToVariant(derived);
    EXPECT_EQ(derivedValue.userType(), qMetaTypeId<KnownView*>());
    EXPECT_EQ(kitViewFromVariant(derivedValue), derived);

    EXPECT_FALSE(kitViewToVariant(unknown).isValid());
    EXPECT_FALSE(kitViewToVariant(nullptr).isValid());
    // The widget of an unknown view still reads back as its view.
    EXPECT_EQ(kitViewFromVariant(throughScript(unknown)), unknown);
}

#include "ScriptConversionsTest.moc"
