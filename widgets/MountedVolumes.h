#pragma once
#include <QList>
#include <QStorageInfo>

// The mounted volumes a user can browse: valid and ready, without the kernel's pseudo file
// systems and loop-mounted images; the root volume first.
QList<QStorageInfo> browsableVolumes();
