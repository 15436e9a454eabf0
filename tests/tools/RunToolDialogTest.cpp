/*
 * Checks the dialog that builds a tool definition from a command, two groups of radio buttons and
 * a check box, and hands it back as one line of JSON. The tests drive the controls directly or by
 * key events and compare texts, states and results with literals. DialogParts finds the controls
 * by widget type, and resultOf parses the result so that key order does not matter. The last test
 * loads a profile before it creates the dialog, since the command list is filled from the tools
 * found there.
 */
#include "kit/RunToolDialog.h"
#include "support/QtPrinters.h"
#include "support/TestProfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Borrowed pointers into one dialog, which has to outlive them. findChild takes the first match by
// type, so a second combo box, check box or tool button in the dialog could change what is found
// here.
struct DialogParts
{
    explicit DialogParts(RunToolDialog& dialog)
        : command(dialog.findChild<QComboBox*>())
        , ok(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok))
        , beep(dialog.findChild<QCheckBox*>())
        , browse(dialog.findChild<QToolButton*>())
    {
        // The conditional yields the member itself, so one assignment fills either pointer. Titles
        // other than "Stdin" go to stdoutGroup, where the last one found wins.
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
            (group->title() == "Stdin" ? stdinGroup : stdoutGroup) = group;
    }

    // Compares the "data" property as bytes and gives null when no button matches. The callers use
    // the result at once, so they must pass a value the group really has.
    QRadioButton* choice(QGroupBox* group, const QByteArray& value) const
    {
        for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
            if (button->property("data").toByteArray() == value)
                return button;
        }
        return nullptr;
    }

    QComboBox* command;
    QPushButton* ok;
    QCheckBox* beep;
    QToolButton* browse;
    QGroupBox* stdinGroup = nullptr;
    QGroupBox* stdoutGroup = nullptr;
};

// Text that is no JSON object, the empty text included, gives an empty object, so a comparison
// with a filled one fails cleanly.
QJsonObject resultOf(const RunToolDialog& dialog)
{
    return QJsonDocument::fromJson(dialog.resultText().toUtf8()).object();
}

TEST(RunToolDialog, ChoicesCarryTheirValuesInTableOrder)
{
    RunToolDialog dialog;
    DialogParts parts(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Run Tool");
    ASSERT_TRUE(parts.stdinGroup && parts.stdoutGroup);
    QStringList labels;
    QList<QByteArray> values;
    for (QGroupBox* group : {parts.stdinGroup, parts.stdoutGroup}) {
        const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
        // The first choice of each group is the default: no input, and output ignored.
        EXPECT_TRUE(buttons.first()->isChecked());
        for (QRadioButton* button : buttons) {
            labels << button->text();
            values << button->property("data").toByteArray();
        }
    }
    EXPECT_EQ(labels, (QStringList{"&None", "Current C&har", "Current &Word", "Current &Line", "&Selection", "&Buffer",
                                   "&Ignore", "Insert Te&xt", "N&ew Buffer", "&Replace Buffer", "Re&place Selection",
                                   "Show &Output", "Show &Tooltip", "Show Ht&ml"}));
    // Pairs with the labels by index: six stdin values, then eight for stdout.
    EXPECT_EQ(values, (QList<QByteArray>{"", "$(CurrentChar)", "$(CurrentWordText)", "$(CurrentLineText)",
                                         "$(Selection)", "$(BufferText)", "ignore", "insertText", "newBuffer",
                                         "replaceBuffer", "replaceSelection", "showOutput", "showTooltip",
                                         "showHtml"}));
}

// Alt with a letter reaches one control of the dialog, never two.
TEST(RunToolDialog, EveryMnemonicIsItsOwn)
{
    RunToolDialog dialog;
    QStringList texts;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text();
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    QMap<QChar, QStringList> owners;
    for (const QString& text : texts) {
        // A doubled ampersand shows a plain one and marks no key. It is replaced by two characters
        // to keep the positions: in "A&&B &C" the mark is found at 5, and text.at(6) is C.
        const int at = QString(text).replace("&&", "__").indexOf('&');
        if (at >= 0 && at + 1 < text.size())
            owners[text.at(at + 1).toLower()] << text;
    }
    // Keeps the loop below from passing on an empty map.
    EXPECT_GT(owners.size(), 10);
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "Alt+" << QString(it.key()).toStdString() << ": "
                                        << it.value().join(", ").toStdString();
}

// The dialog opens for typing the command: the first keys land in it.
TEST(RunToolDialog, OpensWithTheFocusInTheCommand)
{
    RunToolDialog dialog;
    DialogParts parts(dialog);
    dialog.show();
    // Activation comes from the window system some time after show(), and there is no focus widget
    // before it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box may hold the focus itself or leave it to its line edit.
    ASSERT_TRUE(focus == parts.command || focus == parts.command->lineEdit())
        << (focus ? focus->metaObject()->className() : "no focus widget");
    QTest::keyClicks(focus, "make all");
    EXPECT_EQ(parts.command->currentText(), "make all");
    EXPECT_TRUE(parts.ok->isEnabled());
}

TEST(RunToolDialog, OkNeedsACommandFromTheStart)
{
    RunToolDialog dialog;
    DialogParts parts(dialog);
    EXPECT_EQ(parts.command->count(), 0);
    EXPECT_FALSE(parts.ok->isEnabled());
    // Runs what the constructor may have queued, so the button is checked again after the first
    // turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(parts.ok->isEnabled());
    parts.command->lineEdit()->setText("make");
    EXPECT_TRUE(parts.ok->isEnabled());
    parts.command->lineEdit()->clear();
    EXPECT_FALSE(parts.ok->isEnabled());
}

TEST(RunToolDialog, AcceptingBuildsTheDefinition)
{
    {
        RunToolDialog dialog;
        DialogParts parts(dialog);
        parts.command->lineEdit()->setText("make \"all of it\"");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The untouched defaults: "stdin" is written even when empty, and the check box starts
        // checked, which gives "sound".
        EXPECT_EQ(resultOf(dialog), (QJsonObject{{"command", "make \"all of it\""}, {"stdin", ""},
                                                 {"stdout", "ignore"}, {"sound", "beep"}}));
        EXPECT_FALSE(dialog.resultText().contains('\n'));
    }
    {
        RunToolDialog dialog;
        DialogParts parts(dialog);
        parts.command->lineEdit()->setText("sort");
        parts.choice(parts.stdinGroup, "$(Selection)")->setChecked(true);
        parts.choice(parts.stdoutGroup, "replaceSelection")->setChecked(true);
        // Unchecked, it leaves the "sound" key out altogether instead of writing an empty value.
        parts.beep->setChecked(false);
        dialog.accept();
        EXPECT_EQ(resultOf(dialog),
                  (QJsonObject{{"command", "sort"}, {"stdin", "$(Selection)"}, {"stdout", "replaceSelection"}}));
    }
    {
        // Accepted without a command (a script may call accept): no definition.
        RunToolDialog dialog;
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Accepted alone does not promise a definition; a caller has to look at the text too.
        EXPECT_EQ(dialog.resultText(), "");
    }
}

TEST(RunToolDialog, BrowsedPathIsInsertedAtTheCursor)
{
    RunToolDialog dialog;
    DialogParts parts(dialog);
    QCoreApplication::processEvents(); // the dialog's own first turn selects the whole text
    parts.command->lineEdit()->setText("sh  --flag");
    // Position 3 lies between the two blanks, so one stays on each side of the path.
    parts.command->lineEdit()->setCursorPosition(3);
    dialog.insertBrowsedPath("/tmp/tool.sh");
    EXPECT_EQ(parts.command->currentText(), "sh /tmp/tool.sh --flag");
    // Cancelling the file dialog gives no path and changes nothing.
    dialog.insertBrowsedPath(QString());
    EXPECT_EQ(parts.command->currentText(), "sh /tmp/tool.sh --flag");
}

} // namespace

TEST(RunToolDialog, CommandListHoldsTheCommandsOfTheShippedAndTheUsersTools)
{
    TestProfile profile;
    profile.writeGlobal("velm.tools", R"([{ "name": "&Make", "command": "make" }, { "name": "Again", "command": "make" }])");
    profile.writeUser("user.tools", R"([{ "name": "Lint", "command": "sh lint.sh" }])");
    profile.load();
    RunToolDialog dialog;
    DialogParts parts(dialog);
    QStringList commands;
    for (int i = 0; i < parts.command->count(); ++i)
        commands << parts.command->itemText(i);
    // "make" is listed once though two tools use it, and the global file's commands come before
    // the user's.
    EXPECT_EQ(commands, (QStringList{"make", "sh lint.sh"}));
    // QComboBox makes the first item added to an empty box current, so the text stays empty only
    // if that choice is undone.
    EXPECT_EQ(parts.command->currentText(), QString()) << "nothing is chosen for the user";
}
