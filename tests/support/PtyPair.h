#pragma once
// A pair of connected pseudo-terminals made by socat, standing for the two ends of a serial
// line: what is written to one is read from the other.

#include "support/WaitUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

struct PtyPair {
    QTemporaryDir dir;
    QProcess socat;
    QString a, b;
    // False when socat cannot run (not installed).
    bool start()
    {
        a = dir.filePath("ttyA");
        b = dir.filePath("ttyB");
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        if (!socat.waitForStarted())
            return false;
        return processEventsUntil([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); });
    }
    ~PtyPair()
    {
        socat.terminate();
        socat.waitForFinished();
    }
};
