#pragma once
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QVector>

// The stored forms behind the application's reopen history: a QDataStream (Qt 5.12 format,
// big-endian) of the magic, the window count and, per window, its geometry and its kit state;
// the kit state is itself such a stream of the kit count, the current kit and, per kit, name,
// icon, tab state text and the kit's own history bytes.

constexpr quint32 kReopenHistoryMagic = 0xB9E7E601;

struct StoredWindow
{
    QByteArray geometry; // QWidget::saveGeometry
    QByteArray kitState; // writeKitState; may be empty
};

struct StoredKit
{
    QString name; // "Editor": the kit window's object name without "Window"
    QIcon icon;
    QString state; // "Normal" or empty
    QByteArray history;
};

struct StoredKits
{
    qint32 current = -1;
    QVector<StoredKit> kits;
};

QByteArray writeReopenHistory(const QVector<StoredWindow>& windows);

// The whole window records of data; false when data does not start with the magic. Reading
// stops at the end of the data: a record cut short and the records a larger count promises
// are not returned.
bool readReopenHistory(const QByteArray& data, QVector<StoredWindow>& windows);

QByteArray writeKitState(const StoredKits& kits);
// The whole kit records of a kit state; empty for empty or damaged bytes.
StoredKits readKitState(const QByteArray& data);
