/*
 * Lets the user put together a one-off tool in a form and turns the form into JSON. The
 * constructor fills the command list from the configured tools and builds both radio groups from
 * the choice tables, whose values travel on the buttons as the "data" property. Each edit of the
 * command passes through updateOkButton(), and accept() reads the widgets back, with
 * checkedValue() for the groups, into m_result.
 */
#include "kit/RunToolDialog.h"

#include "services/CGlobalConfig.h"
#include "services/Tool.h"
#include "services/Tools.h"
#include "theme/ThemeIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The choice tables are filled before the body runs because buildChoiceGroup() reads them, and
// their order is the order on screen. QT_TR_NOOP only marks the labels for translation; tr() looks
// them up when the buttons are made.
RunToolDialog::RunToolDialog(QWidget* parent)
    : QDialog(parent)
    , m_stdinChoices{
          {QByteArray(), QT_TR_NOOP("&None")},
          // Every mnemonic of the dialog is its own: Alt with a letter reaches one control.
          {"$(CurrentChar)", QT_TR_NOOP("Current C&har")},
          {"$(CurrentWordText)", QT_TR_NOOP("Current &Word")},
          {"$(CurrentLineText)", QT_TR_NOOP("Current &Line")},
          {"$(Selection)", QT_TR_NOOP("&Selection")},
          {"$(BufferText)", QT_TR_NOOP("&Buffer")},
      }
    , m_stdoutChoices{
          {"ignore", QT_TR_NOOP("&Ignore")},
          {"insertText", QT_TR_NOOP("Insert Te&xt")},
          {"newBuffer", QT_TR_NOOP("N&ew Buffer")},
          {"replaceBuffer", QT_TR_NOOP("&Replace Buffer")},
          {"replaceSelection", QT_TR_NOOP("Re&place Selection")},
          {"showOutput", QT_TR_NOOP("Show &Output")},
          {"showTooltip", QT_TR_NOOP("Show &Tooltip")},
          {"showHtml", QT_TR_NOOP("Show Ht&ml")},
      }
{
    setWindowTitle(tr("Run Tool"));

    m_beep = new QCheckBox(tr("Beep When Finished"), this);
    m_beep->setChecked(true);
    // Made before the command box is filled: a change of its text calls updateOkButton(), which
    // uses m_buttons.
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RunToolDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &RunToolDialog::reject);

    m_command = new QComboBox(this);
    m_command->setEditable(true);
    m_command->setMinimumWidth(static_cast<int>(dpiScaled(240)));
    m_command->lineEdit()->setPlaceholderText(tr("Program [Arguments]..."));
    // An editable combo box by default completes inline and ignores case; here "make" and "Make"
    // are different commands, and the suggestions open as a list.
    m_command->completer()->setCaseSensitivity(Qt::CaseSensitive);
    m_command->completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_command->lineEdit(), &QLineEdit::textChanged, this, &RunToolDialog::updateOkButton);
    // The commands of the shipped and the user's tools, one entry each, to pick from.
    if (const CGlobalConfig* config = CGlobalConfig::instance()) {
        for (const ToolPtr& tool : config->tools()->tools()) {
            const QString command = tool->string("command").trimmed();
            if (!command.isEmpty() && m_command->findText(command, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                m_command->addItem(command);
        }
        // The first item added to an empty combo box becomes current and fills the line edit;
        // index -1 clears it, so no command is preset.
        m_command->setCurrentIndex(-1);
    }

    m_commandLabel = new QLabel(tr("&Command:"), this);
    m_commandLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_commandLabel->setBuddy(m_command);

    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("..."));
    connect(m_browse, &QToolButton::clicked, this, &RunToolDialog::browse);

    m_stdinGroup = buildChoiceGroup(tr("Stdin"), m_stdinChoices);
    m_stdoutGroup = buildChoiceGroup(tr("Stdout"), m_stdoutChoices);

    auto* grid = new QGridLayout(this);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(m_command);
    commandRow->addWidget(m_browse);
    // Column 0 holds the label. The command row spans columns 1 to 6, and the two groups below
    // share them as 1 to 3 and 4 to 6.
    grid->addWidget(m_commandLabel, 0, 0);
    grid->addLayout(commandRow, 0, 1, 1, 6);
    grid->addWidget(m_stdinGroup, 1, 1, 1, 3);
    grid->addWidget(m_stdoutGroup, 1, 4, 1, 3);
    grid->addWidget(m_beep, 2, 1, 1, 3);
    grid->addWidget(m_buttons, 2, 4, 1, 3);

    // The command is what the user came to type: it takes the keys as the dialog opens.
    setTabOrder(m_command, m_browse);
    m_command->setFocus(Qt::OtherFocusReason);

    // After the dialog is laid out: the text is ready to be typed over, and OK needs a command.
    QTimer::singleShot(0, this, [this] {
        m_command->lineEdit()->selectAll();
        updateOkButton();
    });
    updateOkButton();
}

QGroupBox* RunToolDialog::buildChoiceGroup(const QString& title, const QVector<Choice>& choices)
{
    auto* group = new QGroupBox(title, this);
    auto* column = new QVBoxLayout(group);
    for (const Choice& choice : choices) {
        auto* button = new QRadioButton(group);
        button->setProperty("data", choice.value);
        // The label is found by the value the button carries, so the two cannot drift apart.
        for (const Choice& c : choices) {
            if (c.value == button->property("data").toByteArray())
                button->setText(tr(c.label));
        }
        column->addWidget(button);
    }
    column->addStretch();
    // Radio buttons with the same parent exclude one another, so each group box keeps its own
    // choice. Checking the first gives every group a value from the start: empty for stdin,
    // "ignore" for stdout.
    if (auto* first = group->findChild<QRadioButton*>())
        first->setChecked(true);
    return group;
}

void RunToolDialog::browse()
{
    insertBrowsedPath(QFileDialog::getOpenFileName(this, QString(), m_command->currentText()));
}

void RunToolDialog::insertBrowsedPath(const QString& path)
{
    // A cancelled file dialog gives an empty path and leaves the command alone. Otherwise insert()
    // replaces any selected text: "cat " with the cursor at its end and /tmp/a give "cat /tmp/a".
    if (!path.isEmpty())
        m_command->lineEdit()->insert(QDir::toNativeSeparators(path));
}

void RunToolDialog::updateOkButton()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_command->currentText().isEmpty());
}

QString RunToolDialog::checkedValue(QGroupBox* group)
{
    // An empty result means either that no button is checked or that the None choice of stdin is.
    for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
        if (button->isChecked())
            return QString::fromUtf8(button->property("data").toByteArray());
    }
    return QString();
}

void RunToolDialog::accept()
{
    const QString command = m_command->currentText();
    if (!command.isEmpty()) {
        // The command make with the default choices gives
        // {"command":"make","sound":"beep","stdin":"","stdout":"ignore"}; without the beep the
        // "sound" key is absent.
        QJsonObject definition{
            {QStringLiteral("command"), command},
            {QStringLiteral("stdin"), checkedValue(m_stdinGroup)},
            {QStringLiteral("stdout"), checkedValue(m_stdoutGroup)},
        };
        if (m_beep->isChecked())
            definition.insert(QStringLiteral("sound"), QStringLiteral("beep"));
        m_result = QString::fromUtf8(QJsonDocument(definition).toJson(QJsonDocument::Compact));
    }
    // Comes last, so that m_result is set by the time accepted() is emitted or exec() returns.
    QDialog::accept();
}
