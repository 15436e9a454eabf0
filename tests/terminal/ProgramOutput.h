#pragma once
// What a program prints, run to its end; empty when it fails to end normally in time.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 15000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QByteArray();
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return QByteArray();
    return process.readAllStandardOutput();
}
