// Completion while typing in a real window, with the shipped C/C++ scheme: the popup opens
// under the caret after the typing pause, is painted, follows the arrow keys and inserts the
// chosen entry on Return; after a member-access mark the words that followed it before lead.
#include "../SchemeFolders.h"
#include "editor/EngineMessages.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "theme/ThemeIcons.h"
#include "editor/CompleteList.h"
#include "lang/Language.h"
#include "view/EngineEditBase.h"
#include "view/TextEdit.h"
#include "widgets/ItemRoles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// The shipped C/C++ scheme, read once through the catalogue.
Lang::Language* cpp()
{
    static SchemeFolders* folders = [] {
        auto* made = new SchemeFolders;
        made->copyShipped();
        return made;
    }();
    static Lang::Language* language = folders->loaded(QStringLiteral("C/C++"));
    return language;
}

// The program's keymap binds the arrows to line moves and Return to accepting an open list;
// this filter does the same for the bare widget.
class ListKeys : public QObject
{
public:
    explicit ListKeys(TextEdit& view) : m_view(view) { view.editor()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            m_view.moveTo("line", 1);
            return true;
        case Qt::Key_Up:
            m_view.moveTo("line", -1);
            return true;
        case Qt::Key_Return:
            if (m_view.isAutoCompleteVisible())
                m_view.commitAutoComplete();
            else
                m_view.newLine();
            return true;
        default:
            return false;
        }
    }

private:
    TextEdit& m_view;
};

// A C/C++ file in a shown, focused window, analysed to the end, caret at the end.
struct CppWindow
{
    explicit CppWindow(const QByteArray& text)
    {
        view.setReadOnlyMode(false);
        view.editor()->send(Message::insertBytesHere, text, qlonglong(text.size()));
        EXPECT_NE(cpp(), nullptr) << "the shipped scheme is found";
        view.documentPointer()->SetLanguage(cpp());
        view.documentPointer()->pool->waitForDone();
        view.resize(640, 400);
        view.show();
        view.activateWindow();
        view.editor()->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        view.editor()->send(Message::documentEnd); // caret to the end of the document
    }
    // Types like a person: each key through the window system's path.
    void type(const char* text)
    {
        QTest::keyClicks(view.editor(), QString::fromLatin1(text));
        view.documentPointer()->pool->waitForDone();
    }
    CompleteList* popup() const
    {
        CompleteList* list = view.editor()->findChild<CompleteList*>();
        return list && list->isVisible() ? list : nullptr;
    }
    QString text() { return view.subString(0, view.length()); }
    // The current row's title.
    QString current() { return view.editor()->send(Message::completionText).toString(); }

    TextEdit view;
    ListKeys keys{view};
};

} // namespace

TEST(AutoCompleteWindow, TypingAPrefixOpensAPaintedListUnderTheCaretAfterThePause)
{
    CppWindow window("#include <stdio.h>\n\nint main()\n{\n    ");
    QElapsedTimer typed;
    typed.start();
    window.type("pri");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.popup() != nullptr; }, 10000));
    EXPECT_GE(typed.elapsed(), 100) << "the list waits for the typing pause";
    CompleteList* popup = window.popup();
    CompleteModel* model = popup->completeModel();

    // Candidates: "printf" from the library names with the typed letters in bold, and the
    // "printf" snippet with the snippet icon.
    int word = -1;
    int snippet = -1;
    const auto& items = model->completionList()->items;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->data(model->index(row), TitleRole).toString() == QLatin1String("printf"))
            (items[size_t(row)].isSnippet() ? snippet : word) = row;
    ASSERT_GE(word, 0);
    ASSERT_GE(snippet, 0);
    const QIcon snippetIcon = model->data(model->index(snippet), Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(snippetIcon.isNull());
    EXPECT_EQ(snippetIcon.cacheKey(), iconByName(QStringLiteral("velm::snippet")).cacheKey());
    const QString shownHtml = model->itemText(model->index(word));
    EXPECT_TRUE(shownHtml.contains(QLatin1String("<b>pri</b>"))) << shownHtml.toStdString();
    EXPECT_TRUE(popup->currentIndex().isValid()) << "the best row is selected";

    // Under the caret line, in the text area's screen space.
    const int line = window.view.editor()->send(Message::lineHeightNow).toInt();
    const QPoint caret = window.view.editor()->mapToGlobal(
        QPoint(int(window.view.editor()->send(Message::xOfPosition, window.view.length()).toDouble()),
               int(window.view.editor()->send(Message::yOfPosition, window.view.length()).toDouble())));
    EXPECT_GE(popup->geometry().top(), caret.y() + line - 1);
    EXPECT_LE(std::abs(popup->geometry().left() - caret.x()), 120);

    // What the screen shows there is the list: its rows are painted with text on them.
    QTest::qWait(50);
    const QRect shown = popup->geometry();
    const QImage screen = popup->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage();
    ASSERT_FALSE(screen.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            colours.insert(screen.pixel(x, y));
    EXPECT_GE(colours.size(), 4) << "a painted list shows text and a selection, not a flat area";
    const QImage own = popup->grab().toImage().convertToFormat(screen.format());
    EXPECT_EQ(own.pixel(own.width() / 2, own.height() / 2), screen.pixel(screen.width() / 2, screen.height() / 2))
        << "nothing covers the list";
}

TEST(AutoCompleteWindow, ArrowKeysMoveTheSelectionAndReturnInserts)
{
    CppWindow window("int main()\n{\n    ");
    window.type("pri");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.popup() != nullptr; }, 10000));
    CompleteList* popup = window.popup();
    const int first = popup->currentIndex().row();
    const int rows = popup->completeModel()->rowCount();
    ASSERT_GE(rows, 2);
    QTest::keyClick(window.view.editor(), first + 1 < rows ? Qt::Key_Down : Qt::Key_Up);
    const int moved = popup->currentIndex().row();
    EXPECT_NE(moved, first);
    EXPECT_TRUE(window.popup()) << "the list stays open while moving";
    QTest::keyClick(window.view.editor(), moved > first ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(popup->currentIndex().row(), first);

    // Move to a word entry and accept it.
    QString chosen;
    for (int step = 0; step < rows && (chosen = window.current()) != QLatin1String("printf"); ++step)
        QTest::keyClick(window.view.editor(), Qt::Key_Down);
    ASSERT_EQ(chosen, QStringLiteral("printf"));
    QTest::keyClick(window.view.editor(), Qt::Key_Return);
    EXPECT_FALSE(window.popup());
    EXPECT_TRUE(window.text().startsWith(QStringLiteral("int main()\n{\n    printf"))) << window.text().toStdString();
    EXPECT_FALSE(window.text().contains(QLatin1String("pri\n"))) << "the typed letters are replaced";
}

TEST(AutoCompleteWindow, AfterAMemberMarkTheWordsThatFollowedItLead)
{
    CppWindow window("struct S { int field; int other; };\nvoid f(S obj)\n{\n    obj.field = 1;\n    ");
    window.type("obj.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.popup() != nullptr; }, 10000));
    CompleteModel* model = window.popup()->completeModel();
    ASSERT_GE(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0), TitleRole).toString(), QStringLiteral("field"));
    EXPECT_EQ(window.current(), QStringLiteral("field"));
}
