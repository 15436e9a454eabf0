// The main window's file dialog: where it starts, the name it proposes, its filter list and
// suffix, and what it answers when accepted or cancelled.
#include "kit/MainWindow.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs inspect on the file dialog once it is shown, then lets finish close it.
void whenShown(const std::function<void(QFileDialog*)>& inspect)
{
    // A zero timer fires from the event loop that the modal dialog runs, so this has to be called
    // before window.fileDialog, which does not return until the dialog closes. The function is
    // copied into the timer, while the locals its callers capture by reference stay alive because
    // they wait in fileDialog.
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog is shown";
            return;
        }
        inspect(dialog);
    });
}

} // namespace

// Cancels a save dialog opened for an existing file. The settings are copied out while the dialog
// is open and checked after it has closed.
TEST(MainWindowFileDialog, StartsBesideThePathWithTheFilterList)
{
    QTemporaryDir dir;
    // The file is really created, so the path has both a folder to start in and a name to propose.
    const QString existing = dir.filePath(QStringLiteral("notes.md"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    MainWindow window;
    QStringList filters;
    QString folder;
    QString suffix;
    // Starts as the opposite of the expected mode, so the check for AcceptSave passes only if the
    // callback ran.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QStringList proposed;
    whenShown([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        suffix = dialog->defaultSuffix();
        mode = dialog->acceptMode();
        proposed = dialog->selectedFiles();
        dialog->reject();
    });
    // The filter list has three pieces between its semicolons, the middle one a single space. It
    // comes back as an empty entry between the text and Markdown filters.
    const QStringList cancelled = window.fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, existing,
                                                    QStringLiteral("Text Files (*.txt)"),
                                                    QStringLiteral("Text Files (*.txt); ;Markdown (*.md)"));
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Text Files (*.txt)"), QString(),
                                    QStringLiteral("Markdown (*.md)")}))
        << "entries are kept as written, empty ones too";
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(suffix.isEmpty()) << "a typed name gets no suffix";
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    // value(0) yields an empty string when nothing is proposed, so that case fails the comparison
    // without reading past the end.
    EXPECT_EQ(proposed.value(0), existing);
}

// Starts from a folder with no filters given, which leaves "All Files (*)" as the one entry. The
// chosen file does not exist yet, as saving allows.
TEST(MainWindowFileDialog, AnswersTheChosenFiles)
{
    QTemporaryDir dir;
    MainWindow window;
    const QString chosen = dir.filePath(QStringLiteral("new.txt"));
    QStringList filters;
    whenShown([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog->selectFile(chosen);
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept"); // what the dialog's Save button runs
    });
    const QStringList answer =
        window.fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, dir.path(), QString(), QString());
    EXPECT_EQ(answer, QStringList{chosen});
    EXPECT_EQ(filters, QStringList{QStringLiteral("All Files (*)")});
}

TEST(MainWindowFileDialog, ListsFilesWithoutADotAndRemembersTheChosenFolder)
{
    QTemporaryDir dir;
    // Makefile is the name without a dot that the test is about; notes.txt tells the loop below
    // that the folder has been read.
    for (const char* name : {"Makefile", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MainWindow window;
    QStringList listed;
    QStringList proposed;
    whenShown([&](QFileDialog* dialog) {
        // A null view skips both loops and leaves the list empty, so the check for Makefile fails
        // without a crash.
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        const QDeadlineTimer deadline(5000);
        // The folder is read on a thread of the dialog's model.
        while (view && !listed.contains(QStringLiteral("notes.txt")) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Cleared on each pass, so the list holds one reading of the model and no repeats from
            // earlier passes.
            listed.clear();
            // Rows are counted below the view's root index, because the model is a tree and the
            // view shows one folder of it.
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        }
        // Chosen the way a user does: the row in the list, then Open.
        for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (index.data().toString() == QLatin1String("Makefile"))
                view->setCurrentIndex(index);
        }
        QMetaObject::invokeMethod(dialog, "accept");
        // If accept refuses the choice the dialog stays open; rejecting it lets fileDialog return
        // and the checks below report the failure.
        if (dialog->isVisible())
            dialog->reject();
    });
    const QStringList chosen = window.fileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, dir.path(),
                                                 QString(), QString());
    EXPECT_TRUE(listed.contains(QStringLiteral("Makefile"))) << listed.join(',').toStdString();
    EXPECT_EQ(chosen, QStringList{dir.filePath(QStringLiteral("Makefile"))});

    // The next dialog for a path that does not exist starts where the last one chose; a name
    // that no file may have is not proposed.
    QString folder;
    whenShown([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        proposed = dialog->selectedFiles();
        dialog->reject();
    });
    window.fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringLiteral("/velm-no-such/a:b.txt"), QString(),
                      QString());
    EXPECT_EQ(folder, QDir(dir.path()).canonicalPath());
    for (const QString& file : proposed)
        EXPECT_FALSE(file.endsWith(QStringLiteral("a:b.txt"))) << file.toStdString();
}

// The name is put into the dialog's own name field, so it takes the path of typed text and not
// that of selectFile.
TEST(MainWindowFileDialog, SavesATypedNameWithoutASuffixAsTyped)
{
    QTemporaryDir dir;
    MainWindow window;
    for (const char* typed : {"Makefile", "notes"}) {
        // Each timer serves one dialog, so a new one is set before each call.
        whenShown([&](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromLatin1(typed));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const QStringList answer =
            window.fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, dir.path(), QString(), QString());
        EXPECT_EQ(answer, QStringList{dir.filePath(QString::fromLatin1(typed))});
    }
}
