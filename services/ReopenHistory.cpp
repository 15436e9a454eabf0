/*
 * Serialises windows and their kits to byte arrays and reads them back. Each writer and its reader
 * take the fields in the same order under one pinned stream version, so a change to one side needs
 * the same change in the other. Kit state travels inside a window record as opaque bytes, so
 * damage within it does not stop the windows from being read.
 */
#include "services/ReopenHistory.h"

#include <QDataStream>

namespace {

void pinVersion(QDataStream& stream)
{
    // The stored files are specified in Qt 5.12's stream format; later defaults differ.
    stream.setVersion(QDataStream::Qt_5_12);
}

} // namespace

QByteArray writeReopenHistory(const QVector<StoredWindow>& windows)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    pinVersion(out);
    out << kReopenHistoryMagic << qint32(windows.size());
    for (const StoredWindow& window : windows)
        out << window.geometry << window.kitState;
    return data;
}

bool readReopenHistory(const QByteArray& data, QVector<StoredWindow>& windows)
{
    windows.clear();
    QDataStream in(data);
    pinVersion(in);
    quint32 magic = 0;
    qint32 count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kReopenHistoryMagic)
        return false;
    // A zero or negative count skips the loop and still succeeds; a count of 5 with data for two
    // windows returns those two.
    for (qint32 i = 0; i < count; ++i) {
        StoredWindow window;
        in >> window.geometry >> window.kitState;
        if (in.status() != QDataStream::Ok)
            break;
        windows.append(window);
    }
    return true;
}

QByteArray writeKitState(const StoredKits& kits)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    pinVersion(out);
    out << qint32(kits.kits.size()) << kits.current;
    for (const StoredKit& kit : kits.kits)
        out << kit.name << kit.icon << kit.state << kit.history;
    return data;
}

StoredKits readKitState(const QByteArray& data)
{
    StoredKits result;
    if (data.isEmpty())
        return result;
    QDataStream in(data);
    pinVersion(in);
    qint32 count = 0;
    in >> count >> result.current;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        StoredKit kit;
        in >> kit.name >> kit.icon >> kit.state >> kit.history;
        // A failed read can leave kit partly filled, so it is dropped and only the kits before it
        // are returned.
        if (in.status() != QDataStream::Ok)
            break;
        result.kits.append(kit);
    }
    return result;
}
