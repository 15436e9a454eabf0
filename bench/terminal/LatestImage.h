#pragma once
// An emulator host that keeps the newest snapshot and drops what the emulator sends.
#include "terminal/EmulatorHost.h"

#include <QByteArray>

struct LatestImage : EmulatorHost
{
    TerminalSnapshotRef image;
    void send(const QByteArray&, int) override {}
    void screenChanged(const TerminalSnapshotRef& snapshot) override { image = snapshot; }
};
