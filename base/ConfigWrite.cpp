#include "base/ConfigWrite.h"

#include "base/AtomicFile.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>

void reportConfigWriteFailure(const QString& path, const QString& error)
{
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(),
                         QObject::tr("Could not save config file: \n%1").arg(path) + QStringLiteral("\n\n") + error);
}

bool writeConfigFile(const QString& path, const QByteArray& data)
{
    QString error;
    if (writeFileAtomically(path, data, &error))
        return true;
    reportConfigWriteFailure(path, error);
    return false;
}
