// The editor view's page of the address bar's properties popup: the file on disk and the
// document's size.

#include "editkit/EditorView.h"
#include "theme/ThemeIcons.h"
#include "widgets/PopupWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

namespace {

// "rwx" per class of user, a hyphen for each missing right: "rw- r-- ---".
QString permissionText(QFile::Permissions permissions)
{
    // Rows are owner, group and others, columns read, write and execute. The loop below prints
    // them in exactly this order, so reordering an entry would put a letter in the wrong place.
    const QFile::Permission bits[3][3] = {
        {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner},
        {QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup},
        {QFile::ReadOther, QFile::WriteOther, QFile::ExeOther},
    };
    QStringList groups;
    for (const auto& group : bits) {
        QString text;
        text += permissions & group[0] ? QLatin1Char('r') : QLatin1Char('-');
        text += permissions & group[1] ? QLatin1Char('w') : QLatin1Char('-');
        text += permissions & group[2] ? QLatin1Char('x') : QLatin1Char('-');
        groups.append(text);
    }
    return groups.join(QLatin1Char(' '));
}

// Puts the button's "data" on the clipboard and closes the popup that holds the button.
void copyAndClose(QToolButton* button)
{
    QApplication::clipboard()->setText(button->property("data").toString());
    // The button doesn't know its popup, so the parent chain is climbed until one turns up.
    // Without a popup above it, the text is still copied and nothing closes.
    for (QWidget* widget = button->parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* popup = qobject_cast<PopupWidget*>(widget)) {
            // Deletion is deferred because this runs inside the clicked signal of a button that
            // the popup owns.
            popup->deleteLater();
            return;
        }
    }
}

// Fills a three-column grid from top to bottom: label, value, optional copy button. It lives only
// while the page is built; the widgets it adds belong to the widget that carries the grid.
class PropertyRows
{
public:
    explicit PropertyRows(QGridLayout* grid)
        : m_grid(grid)
        , m_font(QApplication::font("QMenu"))
    {
    }

    void add(const QString& label, const QString& value, bool copyable)
    {
        const int row = m_rows++;
        auto* name = new QLabel(label);
        name->setFont(m_font);
        // Disabled only to draw the label dimmed beside its value.
        name->setEnabled(false);
        m_grid->addWidget(name, row, 0, Qt::AlignRight);
        auto* text = new QLabel(value);
        text->setFont(m_font);
        m_grid->addWidget(text, row, 1, Qt::AlignLeft);
        if (!copyable)
            return;
        auto* copy = new QToolButton;
        copy->setAutoRaise(true);
        copy->setIcon(iconByName(QStringLiteral("velm::copy")));
        copy->setText(EditorView::tr("&Copy"));
        copy->setToolTip(EditorView::tr("Copy"));
        // copyAndClose reads the text back from this property, so the name must match there.
        copy->setProperty("data", value);
        QObject::connect(copy, &QToolButton::clicked, copy, [copy] { copyAndClose(copy); });
        m_grid->addWidget(copy, row, 2, Qt::AlignLeft);
    }

    void addSeparator()
    {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // The line spans all three columns and takes a row number of its own, so the next add
        // lands below it.
        m_grid->addWidget(line, m_rows++, 0, 1, 3);
    }

private:
    QGridLayout* m_grid;
    QFont m_font;
    int m_rows = 0; // an empty grid already counts one row
};

} // namespace

QWidget* EditorView::createPropertiesWidget()
{
    const QString none = tr("None");
    const QFileInfo info(url());
    const bool exists = !url().isEmpty() && info.exists();
    const QLocale locale;
    // Gives "None" for a missing file and also for an invalid time, as when the file system
    // records no creation time.
    auto timeText = [&](const QDateTime& time) {
        return exists && time.isValid() ? QLocale::system().toString(time, QLocale::LongFormat) : none;
    };
    QString owner = exists ? info.owner() : QString();
    if (owner.isEmpty())
        owner = QStringLiteral("Unknown");

    auto* widget = new QWidget;
    // The grid installs itself on the widget, which then parents every label and button added. The
    // widget itself has no parent yet, so the caller must take it over.
    PropertyRows rows(new QGridLayout(widget));
    rows.add(QStringLiteral("Disk Path:"), exists ? QDir::toNativeSeparators(info.absoluteFilePath()) : none, true);
    rows.add(QStringLiteral("Disk Size:"), locale.toString(exists ? info.size() : 0) + QStringLiteral(" Bytes"), false);
    rows.add(QStringLiteral("Created Time:"), timeText(info.birthTime()), true);
    rows.add(QStringLiteral("Modified Time:"), timeText(info.lastModified()), true);
    rows.add(QStringLiteral("Accessed Time:"), timeText(info.lastRead()), true);
    rows.add(QStringLiteral("Owner:"), owner, false);
    // Without a file the empty permission set prints as "--- --- ---".
    rows.add(QStringLiteral("Permissions:"), permissionText(exists ? info.permissions() : QFile::Permissions()), false);
    rows.addSeparator();
    rows.add(QStringLiteral("Buffer Lines:"), QString::number(lineCount()), false);
    rows.add(QStringLiteral("Buffer Characters:"), locale.toString(length()) + QStringLiteral(" Bytes"), false);
    return widget;
}
