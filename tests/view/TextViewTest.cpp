// The text widget's script interface: scripts drive its methods through the real script engine,
// its caret properties are cached, and its line-end, indentation, search and prefix rules.
#include "TextViewFixture.h"
#include "editor/EngineMessages.h"

#include "services/JsEngine.h"
#include "lang/Language.h"
#include "support/QtPrinters.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// Runs the code and hands back its value. A script exception becomes a non-fatal failure that
// prints the code, so the test goes on and the caller still gets a result to compare.
QJSValue run(JsEngine& js, const QString& code)
{
    const QJSValue result = js.evaluateScript(code);
    EXPECT_FALSE(result.isError()) << result.toString().toStdString() << " in " << code.toStdString();
    return result;
}

} // namespace

TEST(TextView, StartsAsAReadOnlyTextPageWithoutUndo)
{
    TextEdit edit;
    EXPECT_EQ(edit.objectName(), QStringLiteral("TextEdit"));
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.isBinary());
    EXPECT_EQ(edit.focusProxy(), edit.editor());
    EXPECT_EQ(edit.editor()->watcher(), &edit);
    edit.setReadOnlyMode(false);
    // The insert comes after read-only mode is left, because it has to be recorded as an undoable
    // edit for the next check.
    edit.insert(0, QStringLiteral("abc"));
    EXPECT_TRUE(edit.canUndo()) << "leaving read-only mode turns undo collection on";
    EXPECT_EQ(edit.scheme(), QStringLiteral("Plain Text"));
    EXPECT_EQ(edit.encoding(), QStringLiteral("UTF-8"));
    // View mode 0 is the binary one: the encoding name then reads "hexadecimal" whatever the text
    // was read as.
    edit.send(Message::setViewMode, 0);
    EXPECT_TRUE(edit.isBinary());
    EXPECT_EQ(edit.encoding(), QStringLiteral("hexadecimal"));
}

TEST(TextView, ScriptsDriveTheEditingCommands)
{
    TextEdit edit;
    setEditText(&edit, "pear apple\nbanana\n");
    JsEngine js(&edit);
    js.exposeObject(QStringLiteral("edit"), &edit);

    run(js, QStringLiteral("edit.insert(0, 'ripe ');"));
    EXPECT_EQ(textOf(&edit), QStringLiteral("ripe pear apple\nbanana\n"));

    // The caret starts at 0, so a unit the method does not know must leave it there.
    edit.setSelection(0, 0);
    run(js, QStringLiteral("edit.moveTo('word', 2);"));
    EXPECT_EQ(edit.caretPosition(), 0) << "not a caret unit: nothing moves";
    // Word starts are counted forward from 0 in "ripe pear apple": the first is "pear" at 5, the
    // second "apple" at 10, which selectWord then takes.
    run(js, QStringLiteral("edit.moveTo('wordstart', 2); edit.selectWord();"));
    EXPECT_EQ(edit.selectionText(), QStringLiteral("apple"));
    EXPECT_EQ(run(js, QStringLiteral("edit.caretLine")).toInt(), 0);
    EXPECT_EQ(run(js, QStringLiteral("edit.lineText(1)")).toString(), QStringLiteral("banana"));

    run(js, QStringLiteral("edit.selectAll(); edit.sortLines(Velm.CaseSensitive);"));
    EXPECT_EQ(textOf(&edit), QStringLiteral("banana\nripe pear apple\n"));

    // The two blanks go in front of "banana", and trim over the whole selection takes them off
    // again, so the text ends as it was after the sort.
    run(js, QStringLiteral("edit.insert(0, '  '); edit.selectAll(); edit.trim();"));
    EXPECT_EQ(textOf(&edit), QStringLiteral("banana\nripe pear apple\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("from script.txt"));
    // The path has a blank in its name, so it goes into the code as a quoted script literal. The
    // method answers the path it wrote to.
    EXPECT_EQ(run(js, QStringLiteral("edit.saveAs(%1)").arg(scriptStringLiteral(path))).toString(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(edit.isModified());

    EXPECT_TRUE(run(js, QStringLiteral("edit.undoList()")).isQObject()) << "the history list reaches scripts";
    // Four edits came before: insert, sort, insert, trim. Asking for five steps is more than that,
    // so the undo must stop at the loaded text, with nothing left to undo. It also shows that
    // saving did not drop the history.
    run(js, QStringLiteral("edit.undo(5);"));
    EXPECT_EQ(textOf(&edit), QStringLiteral("pear apple\nbanana\n"));
    EXPECT_FALSE(run(js, QStringLiteral("edit.canUndo()")).toBool());
    EXPECT_TRUE(run(js, QStringLiteral("edit.canRedo()")).toBool());

    // Positions come back as numbers, enums as their values.
    EXPECT_EQ(run(js, QStringLiteral("edit.length()")).toInt(), 18);
    EXPECT_EQ(run(js, QStringLiteral("edit.eol()")).toInt(), int(edit.eol()));
    run(js, QStringLiteral("edit.setEol(Velm.CR)"));
    EXPECT_EQ(edit.eol(), Orsk::CR);
}

// The script engine finds methods through the meta-object, so the checks read that table and need
// no widget.
TEST(TextView, ScriptsReachNoAddress)
{
    // Neither the message entry nor the document, codec or encoding accessors are visible to
    // scripts, and no invokable method takes or answers a pointer.
    const QMetaObject& meta = TextEdit::staticMetaObject;
    // This loop starts at 0, so the names are also looked for among the methods inherited from
    // QObject and QWidget.
    for (const char* hidden : {"send", "WndProc", "documentPointer", "setDocumentPointer", "textCodec",
                               "textEncoding", "setTextEncoding", "insertTextAt", "runSearch", "highlightSearch"}) {
        for (int i = 0; i < meta.methodCount(); ++i)
            EXPECT_NE(meta.method(i).name(), QByteArray(hidden)) << hidden << " is reachable from scripts";
    }
    // The methods TextEdit declares itself start at methodOffset. An action may be returned, since
    // the engine wraps a QObject pointer as a script object; as a parameter no pointer type
    // passes.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            continue;
        const bool objectResult = QByteArray(method.typeName()) == "QAction*";
        EXPECT_TRUE(!QByteArray(method.typeName()).endsWith('*') || objectResult) << method.methodSignature().data();
        for (const QByteArray& type : method.parameterTypes())
            EXPECT_FALSE(type.endsWith('*')) << method.methodSignature().data();
    }
    // Method indexes run from base class to derived class, so a TextView index names the same
    // method in TextEdit's table. The range covers what lies between QWidget and the end of
    // TextView. An unsigned 64-bit parameter is refused too, since a script could pass an address
    // in it as a plain number.
    for (int i = QWidget::staticMetaObject.methodCount(); i < TextView::staticMetaObject.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            continue;
        for (const QByteArray& type : method.parameterTypes())
            EXPECT_FALSE(type.endsWith('*') || type == "qulonglong") << method.methodSignature().data();
    }
}

TEST(TextView, EveryInvokableTakesAndAnswersTypesScriptsKnow)
{
    TextEdit edit; // registers the types scripts pass
    const QMetaObject& meta = TextEdit::staticMetaObject;
    int methods = 0;
    for (int i = QWidget::staticMetaObject.methodCount(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Signals and slots have other method types, so what remains is the public methods marked
        // as invokable.
        if (method.methodType() != QMetaMethod::Method || method.access() != QMetaMethod::Public)
            continue;
        ++methods;
        // Qt answers UnknownType for a type that is not registered with its meta-type system, and
        // a script could not convert such a value. A method returning nothing passes, because void
        // has a type id of its own.
        EXPECT_NE(method.returnType(), int(QMetaType::UnknownType)) << method.methodSignature().data();
        for (int p = 0; p < method.parameterCount(); ++p)
            EXPECT_NE(method.parameterType(p), int(QMetaType::UnknownType)) << method.methodSignature().data();
    }
    // A floor on the count, so that a wrong index range or filter cannot pass by checking almost
    // nothing.
    EXPECT_GT(methods, 150);
}

TEST(TextView, CaretPropertiesAreReadOnceUntilTheCaretMoves)
{
    CountingTextEdit edit;
    setEditText(&edit, "one\ntwo\n");
    edit.setSelection(5, 5);
    edit.clear();
    EXPECT_EQ(edit.caretLine(), 1);
    const int first = edit.total();
    EXPECT_GT(first, 0);
    EXPECT_EQ(edit.caretLine(), 1);
    EXPECT_EQ(edit.caretPosition(), 5);
    EXPECT_EQ(edit.total(), first + 2) << "a second read asks the engine only where the caret is";
    EXPECT_EQ(edit.caretLineOffset(), 1);
    EXPECT_EQ(edit.caretColumn(), 1);

    QSignalSpy moved(&edit, &TextView::caretPositionChanged);
    // The caches are full from the reads above, so this move has something to make stale and is
    // announced.
    edit.setSelection(2, 2);
    drainEvents(&edit);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(edit.caretLine(), 0);
    EXPECT_EQ(edit.caretColumn(), 2);
    // Without a read in between the caches are empty: no second announcement.
    edit.setSelection(1, 1);
    drainEvents(&edit);
    edit.setSelection(0, 0);
    drainEvents(&edit);
    EXPECT_EQ(moved.count(), 2);

    // A read right after a move, in the same turn, gives the new place.
    edit.setSelection(5, 5);
    EXPECT_EQ(edit.caretLine(), 1);
    EXPECT_EQ(edit.caretColumn(), 1);
}

TEST(TextView, LineFromPointOutsideTheTextAsksNoLine)
{
    CountingTextEdit edit;
    edit.resize(400, 300);
    setEditText(&edit, "one\ntwo");
    edit.clear();
    // The point lies far below the 300 pixel high widget. The counters were reset just before, so
    // the zero that follows speaks for this call alone.
    EXPECT_EQ(edit.lineFromPoint(QPoint(5, 100000)), -1);
    EXPECT_EQ(edit.counts.count(2221), 0u);
    EXPECT_EQ(edit.lineFromPoint(QPoint(5, 1)), 0);
}

TEST(TextView, LineEndAndIndentationSignalOnlyChanges)
{
    TextEdit edit;
    QSignalSpy eol(&edit, &TextView::eolChanged);
    QSignalSpy indent(&edit, &TextView::indentChanged);
    // This first call may or may not be a change, so its signal is thrown away; the same value
    // again must then be silent.
    edit.setEol(Orsk::CRLF);
    eol.clear();
    edit.setEol(Orsk::CRLF);
    EXPECT_EQ(eol.count(), 0);
    // NATIVE is resolved before it is stored and announced: both the signal and eol() give the
    // real line end.
    edit.setEol(Orsk::NATIVE);
    ASSERT_EQ(eol.count(), 1);
    EXPECT_EQ(eol.at(0).at(0).value<Orsk::Eol>(), Orsk::LF) << "the native line end of this platform";
    EXPECT_EQ(edit.eol(), Orsk::LF);

    edit.setTabSize(edit.tabSize());
    EXPECT_EQ(indent.count(), 0);
    edit.setTabSize(edit.tabSize() + 3);
    ASSERT_EQ(indent.count(), 1);
    // The third argument of indentChanged is the tab size.
    EXPECT_EQ(indent.at(0).at(2).toInt(), edit.tabSize());

    // Three kinds of line end, CR LF, a lone CR and LF, each become a single LF. Loading and
    // converting together may add just one more eolChanged.
    setEditText(&edit, "a\r\nb\rc\n");
    edit.unifyEol(Orsk::LF);
    EXPECT_EQ(textOf(&edit), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(eol.count(), 2);
}

TEST(TextView, FindNextAsksTheKitWindowsSearch)
{
    FakeKitWindow kit;
    // The window is the parent and deletes this view, so the test must not.
    TextEdit* edit = new TextEdit(&kit);
    setEditText(edit, "alpha  beta");
    // "alpha" ends at 5 and "beta" starts at 7, so 6 lies between two blanks: no selection and no
    // word at the caret to use instead.
    edit->setSelection(6, 6);
    QSignalSpy search(&kit, &KitWindow::doSearch);

    edit->findNext(true);
    EXPECT_EQ(search.count(), 0) << "an empty selection searches nothing";
    edit->findNext();
    edit->setSelection(11, 7);
    edit->findPrevious(true);
    ASSERT_EQ(search.count(), 2);
    // The first argument is the direction, true for forward. Without the flag an empty find text
    // is still passed on, so the window gets to decide.
    EXPECT_EQ(search.at(0), (QList<QVariant>{true, QString()}));
    EXPECT_EQ(search.at(1), (QList<QVariant>{false, QStringLiteral("beta")}));

    TextEdit alone;
    alone.findNext(); // no window: nothing to ask, nothing breaks
}

TEST(TextView, OptionPrefixComesFromTheKitWindowOnce)
{
    TextEdit alone;
    EXPECT_TRUE(alone.optionPrefix().isEmpty());
    FakeKitWindow kit;
    alone.setParent(&kit);
    EXPECT_EQ(alone.optionPrefix(), QByteArray("Editor")) << "an empty prefix is asked again";
    // The view must leave the window before the test ends: the window was declared later, is
    // destroyed first and would delete a child that lives on the stack.
    alone.setParent(nullptr);
    EXPECT_EQ(alone.optionPrefix(), QByteArray("Editor")) << "and kept once found";

    TextEdit own(&kit);
    // A prefix set by hand wins over the "Editor" the parent window would give.
    own.setOptionPrefix("Grep");
    EXPECT_EQ(own.optionPrefix(), QByteArray("Grep"));
}

TEST(TextView, ForceAppendKeepsTheReadOnlyState)
{
    TextEdit edit;
    ASSERT_TRUE(edit.isReadOnly());
    edit.forceAppendText(0, "log line\n");
    EXPECT_EQ(textOf(&edit), QStringLiteral("log line\n"));
    EXPECT_TRUE(edit.isReadOnly());

    // The opposite state must survive as well: appending by force must not leave a writable view
    // locked.
    edit.setReadOnly(false);
    edit.forceAppendText(edit.length(), "more\n");
    EXPECT_EQ(textOf(&edit), QStringLiteral("log line\nmore\n"));
    EXPECT_FALSE(edit.isReadOnly());
}

TEST(TextView, HasViewFocusFollowsTheKitView)
{
    KitTextEdit view;
    TextEdit plain;
    EXPECT_FALSE(plain.hasViewFocus());
    EXPECT_FALSE(view.hasViewFocus());
    view.current = true;
    EXPECT_TRUE(view.hasViewFocus()) << "the current view of its kit has the view focus";
    // Switched off again, so that the next check can hold through the engine's focus alone.
    view.current = false;
    view.editor()->send(Message::setFocusState, true);
    EXPECT_TRUE(view.hasViewFocus()) << "as has a view whose engine is focused";
}

TEST(TextView, SetLanguageAnnouncesTheScheme)
{
    // Declared before the view and so destroyed after it, since the view keeps the pointer and
    // hands it back.
    Lang::Language language;
    language.name = "Rust";
    TextEdit edit;
    QSignalSpy changed(&edit, &TextView::schemeChanged);
    // The answer is the language that was set before, null for the first call.
    EXPECT_EQ(edit.setLanguage(&language), nullptr);
    EXPECT_EQ(edit.scheme(), QStringLiteral("Rust"));
    EXPECT_EQ(edit.setLanguage(&language), &language);
    EXPECT_EQ(edit.setLanguage(nullptr), &language);
    EXPECT_EQ(edit.scheme(), QStringLiteral("Plain Text"));
    // Three calls but two signals: setting the same language again is no change. For no language
    // the signal carries an empty name, while scheme() puts "Plain Text" in its place.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("Rust"));
    EXPECT_EQ(changed.at(1).at(0).toString(), QString());
}

TEST(TextView, SplitViewsShareOneDocument)
{
    TextEdit first;
    TextEdit second;
    setEditText(&first, "shared");
    // The second view was given no text of its own; what it shows next can come only from the
    // shared document.
    second.setDocumentPointer(first.documentPointer());
    EXPECT_EQ(textOf(&second), QStringLiteral("shared"));
    EXPECT_EQ(second.documentPointer(), first.documentPointer());
    EXPECT_NE(first.textCodec(), nullptr);
}

// With no selection the find text is the word the caret-word highlight marks: also the word the
// caret stands right after, before punctuation.
TEST(TextView, FindTextFromTheCaretIsTheWordTheCaretWordHighlightMarks)
{
    TextEdit edit;
    setEditText(&edit, "the lazy dog. self) x = #include\n");
    const struct
    {
        // Offsets count from 0: "dog" fills 9 to 11, so 9 is right before it and 12 right after.
        // "self" fills 14 to 17, so 18 is right after it.
        qlonglong caret;
        const char* text;
    } cases[] = {
        {12, "dog"},   // dog|.
        {9, "dog"},    // |dog
        {10, "dog"},   // d|og
        {18, "self"},  // self|)
        {3, "the"},    // the| lazy
        {24, ""},      // #|include: the caret word starts after the '#'
        {25, "include"},
        {20, "x"},
        {22, ""},      // =| : no word character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        // Both ends are equal, so the selection is empty and selectionText has to fall back on the
        // word at the caret.
        edit.setSelection(c.caret, c.caret);
        EXPECT_EQ(edit.selectionText(), QString::fromLatin1(c.text));
    }
}
