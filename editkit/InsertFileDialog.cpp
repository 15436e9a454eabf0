#include "editkit/InsertFileDialog.h"

#include "theme/ThemeIcons.h"

#include <QButtonGroup>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

InsertFileDialog::InsertFileDialog(QWidget* parent)
    : QDialog(parent)
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
    , m_label(new QLabel(tr("&File:")))
    , m_fileEdit(new QLineEdit)
    , m_browseButton(new QToolButton)
    , m_completer(new QCompleter(this))
    , m_fileSystem(new QFileSystemModel(m_completer))
    , m_placement(new QButtonGroup(this))
{
    setWindowTitle(tr("Insert File"));
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_label->setBuddy(m_fileEdit);
    m_fileEdit->setMinimumWidth(int(dpiScaled(320)));
    m_fileSystem->setRootPath(QString());
    m_completer->setModel(m_fileSystem);
    m_fileEdit->setCompleter(m_completer);
    // Return while the completer's list is open only closes the list, and the dialog never sees
    // the key; the line edit still reports it. A name of a file is then taken at once, so one
    // Return inserts, as it does without the list. (After an accept the dialog is hidden, so
    // its default button does not take the same key again.)
    connect(m_fileEdit, &QLineEdit::returnPressed, this, [this] {
        if (isVisible() && QFileInfo(m_fileEdit->text()).isFile())
            accept();
    });
    m_browseButton->setText(QStringLiteral("..."));

    auto* atCaret = new QRadioButton(tr("At &Caret"));
    auto* atStart = new QRadioButton(tr("At &Start"));
    auto* atEnd = new QRadioButton(tr("At &End"));
    m_placement->addButton(atCaret, AtCaret);
    m_placement->addButton(atStart, AtStart);
    m_placement->addButton(atEnd, AtEnd);
    atCaret->setChecked(true);

    auto* grid = new QGridLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileEdit);
    fileRow->addWidget(m_browseButton);
    grid->addWidget(m_label, 0, 0);
    grid->addLayout(fileRow, 0, 1, 1, 3);
    grid->addWidget(atCaret, 1, 1, Qt::AlignLeft);
    grid->addWidget(atStart, 1, 2, Qt::AlignHCenter);
    grid->addWidget(atEnd, 1, 3, Qt::AlignRight);
    grid->addWidget(m_buttonBox, 2, 2, 1, 2);
}

void InsertFileDialog::browse()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), m_fileEdit->text());
    if (!chosen.isEmpty())
        m_fileEdit->setText(QDir::toNativeSeparators(chosen));
}

void InsertFileDialog::accept()
{
    m_file = m_fileEdit->text();
    m_positionChoice = m_placement->checkedId();
    QDialog::accept();
}
