/*
 * Writes configuration files and tells the user about failures, each reason once per file.
 * writeConfigFile passes a failure to reportConfigWriteFailure, which shows it at once or, inside
 * a ConfigWriteReport scope, gathers it until the outermost scope ends. All of this shares one
 * state object.
 */
#include "base/ConfigWrite.h"

#include "base/AtomicFile.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QVector>

namespace {

struct Failure
{
    QString path;
    QString error;
};

// GUI thread only, as every configuration write is.
struct ReportState
{
    int depth = 0;                 // live ConfigWriteReport scopes
    QVector<Failure> gathered;     // in the order they happened, one per file
    QHash<QString, QString> told;  // file -> reason the user has already read
};

ReportState& state()
{
    static ReportState instance;
    return instance;
}

QString singleText(const Failure& failure)
{
    return QObject::tr("Could not save config file: \n%1").arg(failure.path) + QStringLiteral("\n\n") + failure.error;
}

QString gatheredText(const QVector<Failure>& failures)
{
    if (failures.size() == 1)
        return singleText(failures.first());
    QStringList items;
    for (const Failure& failure : failures)
        items << failure.path + QLatin1Char('\n') + failure.error;
    return QObject::tr("Could not save these files; each keeps what it held before:\n\n%1")
        .arg(items.join(QStringLiteral("\n\n")));
}

void show(QWidget* parent, const QVector<Failure>& failures)
{
    if (failures.isEmpty())
        return;
    QMessageBox::warning(parent, QApplication::applicationName(), gatheredText(failures));
}

} // namespace

void reportConfigWriteFailure(const QString& path, const QString& error)
{
    ReportState& s = state();
    const auto told = s.told.constFind(path);
    // The same file failing for a different reason is told again.
    if (told != s.told.constEnd() && *told == error)
        return;
    // Noted before the box opens: its event loop may run another write that fails alike, and that
    // must not open a second box.
    s.told.insert(path, error);
    const Failure failure{path, error};
    if (s.depth == 0) {
        show(QApplication::activeWindow(), {failure});
        return;
    }
    // A file written twice in one task (each window's close writes its kit's history) is named
    // once, with its latest reason.
    for (Failure& gathered : s.gathered) {
        if (gathered.path == path) {
            gathered.error = error;
            return;
        }
    }
    s.gathered.append(failure);
}

void noteConfigWritten(const QString& path)
{
    // Forgets only what the user was told; a failure already gathered is still shown.
    state().told.remove(path);
}

bool writeConfigFile(const QString& path, const QByteArray& data)
{
    QString error;
    if (writeFileAtomically(path, data, &error)) {
        noteConfigWritten(path);
        return true;
    }
    reportConfigWriteFailure(path, error);
    return false;
}

ConfigWriteReport::ConfigWriteReport()
{
    ++state().depth;
}

ConfigWriteReport::~ConfigWriteReport()
{
    // With two nested scopes the depth goes from 2 to 1 to 0, and only the last step shows the
    // message.
    if (--state().depth == 0)
        showGathered(QApplication::activeWindow());
}

void ConfigWriteReport::showGathered(QWidget* parent)
{
    // Taken out before the box opens, so failures arriving while it is up start a new list instead
    // of changing the one on show.
    const QVector<Failure> failures = std::move(state().gathered);
    state().gathered.clear();
    show(parent, failures);
}
