/*
 * Pins the byte layout of the saved window history and checks how its readers treat damaged data.
 * A history is a list of windows, each with a geometry and a kit state; the kit state is itself a
 * byte array made by writeKitState and read by readKitState. The tests write sample data, then cut
 * or alter the bytes and read them back. Readers keep the whole records that come before the
 * damage.
 */
#include "services/ReopenHistory.h"

#include <QDataStream>

#include <gtest/gtest.h>

namespace {

// The two kits differ on purpose: the first has a state and a history, the second an empty state
// and a null history. The current index 1 differs from the default-looking 0.
StoredKits twoKits()
{
    StoredKits kits;
    kits.current = 1;
    kits.kits.append({"Editor", QIcon(), "Normal", QByteArray("layout-1")});
    kits.kits.append({"Editor", QIcon(), "", QByteArray()});
    return kits;
}

} // namespace

TEST(ReopenHistoryFormat, StreamLayoutIsQt512BigEndian)
{
    // A null byte array is stored with the length 0xFFFFFFFF, an empty one with 0.
    const QByteArray data = writeReopenHistory({{QByteArray("geo"), QByteArray()}, {QByteArray(""), QByteArray("")}});
    // In order: the magic number, the window count 2, then length 3 and "geo", the null kit state,
    // and two zero lengths for the second window.
    const QByteArray expected = QByteArray::fromHex("b9e7e601"
                                                    "00000002"
                                                    "00000003") + "geo"
                                + QByteArray::fromHex("ffffffff"
                                                      "00000000"
                                                      "00000000");
    EXPECT_EQ(data, expected);

    // Strings are UTF-16 big-endian with a byte length, as Qt 5.12 writes them.
    StoredKits kits;
    kits.current = 0;
    kits.kits.append({"Ed", QIcon(), "", QByteArray()});
    const QByteArray state = writeKitState(kits);
    // Only the first 16 bytes are compared, four fields of four bytes; what follows the name is
    // left out.
    EXPECT_EQ(state.left(16), QByteArray::fromHex("00000001"   // kit count
                                                  "00000000"   // current kit
                                                  "00000004"   // name: 4 bytes
                                                  "00450064")); // "Ed"

}

TEST(ReopenHistoryFormat, RoundTripsWindowsAndKits)
{
    const QByteArray kitState = writeKitState(twoKits());
    QVector<StoredWindow> windows;
    ASSERT_TRUE(readReopenHistory(writeReopenHistory({{"g1", kitState}, {"g2", QByteArray()}}), windows));
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].geometry, "g1");
    EXPECT_TRUE(windows[1].kitState.isEmpty());

    const StoredKits kits = readKitState(windows[0].kitState);
    EXPECT_EQ(kits.current, 1);
    ASSERT_EQ(kits.kits.size(), 2);
    EXPECT_EQ(kits.kits[0].state, "Normal");
    EXPECT_EQ(kits.kits[0].history, "layout-1");
    EXPECT_TRUE(kits.kits[1].state.isEmpty());
}

TEST(ReopenHistoryFormat, ForeignOrEmptyDataIsRefused)
{
    QVector<StoredWindow> windows;
    EXPECT_FALSE(readReopenHistory(QByteArray(), windows));
    // Three bytes are too few for the four-byte magic number.
    EXPECT_FALSE(readReopenHistory(QByteArray::fromHex("b9e7e6"), windows));
    QByteArray wrongMagic = writeReopenHistory({{"g", ""}});
    wrongMagic[0] = 0;
    EXPECT_FALSE(readReopenHistory(wrongMagic, windows));
    EXPECT_TRUE(windows.isEmpty());

    // A history of no windows is valid, so the result is true with an empty list; false is kept
    // for data that is not a history.
    EXPECT_TRUE(readReopenHistory(writeReopenHistory({}), windows));
    EXPECT_TRUE(windows.isEmpty());
}

TEST(ReopenHistoryFormat, TruncatedDataYieldsOnlyWholeRecords)
{
    const QByteArray kitState = writeKitState(twoKits());
    const QByteArray full = writeReopenHistory({{"g1", kitState}, {"g2", kitState}, {"g3", kitState}});
    // Every cut inside the second record leaves exactly the first; the count promised three.
    const int secondStarts = writeReopenHistory({{"g1", kitState}}).size();
    // A record is two four-byte lengths, the two bytes of "g2" and the kit state. The last cut is
    // therefore one byte short of the whole second record, and the first falls exactly on its
    // start.
    for (int cut = secondStarts; cut < secondStarts + 8 + 2 + kitState.size(); ++cut) {
        QVector<StoredWindow> windows;
        ASSERT_TRUE(readReopenHistory(full.left(cut), windows));
        ASSERT_EQ(windows.size(), 1) << "cut at " << cut;
    }
    // A count far larger than the data promises nothing.
    QByteArray lying = writeReopenHistory({{"g1", ""}});
    // The count sits right after the four-byte magic number. It now claims 2147483647 windows
    // while the data holds one, so reading must end with the data and not with the count.
    lying.replace(4, 4, QByteArray::fromHex("7fffffff"));
    QVector<StoredWindow> windows;
    ASSERT_TRUE(readReopenHistory(lying, windows));
    EXPECT_EQ(windows.size(), 1);
}

TEST(ReopenHistoryFormat, DamagedKitStateGivesWholeKitsOnly)
{
    const QByteArray state = writeKitState(twoKits());
    // Each cut removes at least the last byte of the second kit, so no cut may give two kits.
    for (int cut = 0; cut < state.size(); ++cut) {
        const StoredKits kits = readKitState(state.left(cut));
        EXPECT_LE(kits.kits.size(), 1) << "cut at " << cut;
    }
    EXPECT_EQ(readKitState(state).kits.size(), 2);
    EXPECT_TRUE(readKitState(QByteArray()).kits.isEmpty());
}
