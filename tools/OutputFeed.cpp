/*
 * Output waits in one buffer per page, with m_offset marking how much of it the page already has.
 * append() drains at once unless a turn is already booked; drain() appends pieces until the budget
 * is spent, then books itself through a zero timer. While m_scheduled is set, append() only
 * queues, which keeps the bytes in order.
 */
#include "tools/OutputFeed.h"

#include "view/TextView.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// Bytes appended in one piece: small enough that one piece stays well inside the turn budget.
constexpr int pieceBytes = 64 * 1024;

// Where a piece of at most pieceBytes from offset ends: after its last line end, else before
// a UTF-8 continuation byte, so no character is split between two appends.
int pieceEnd(const QByteArray& bytes, int offset)
{
    const int limit = std::min(bytes.size(), offset + pieceBytes);
    if (limit == bytes.size())
        return limit;
    // The search runs backwards past offset, so a line end found before it belongs to an earlier
    // piece and does not count.
    const int lineEnd = bytes.lastIndexOf('\n', limit - 1);
    if (lineEnd >= offset)
        return lineEnd + 1;
    int end = limit;
    // At least one byte is kept, so drain() moves on even through bytes that are not UTF-8.
    while (end > offset + 1 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

OutputFeed::OutputFeed(TextView* page) : QObject(page), m_page(page)
{
}

OutputFeed* OutputFeed::of(TextView* page)
{
    auto* feed = page->findChild<OutputFeed*>(QString(), Qt::FindDirectChildrenOnly);
    return feed ? feed : new OutputFeed(page);
}

void OutputFeed::append(TextView* page, const QByteArray& bytes)
{
    if (!page || bytes.isEmpty())
        return;
    OutputFeed* feed = of(page);
    feed->m_pending.append(bytes);
    if (!feed->m_scheduled)
        feed->drain();
}

char OutputFeed::lastByte(TextView* page)
{
    OutputFeed* feed = page->findChild<OutputFeed*>(QString(), Qt::FindDirectChildrenOnly);
    if (feed && feed->m_pending.size() > feed->m_offset)
        return feed->m_pending.back();
    const qlonglong length = page->length();
    return length > 0 ? page->subData(length - 1, length).at(0) : 0;
}

void OutputFeed::clear(TextView* page)
{
    if (OutputFeed* feed = page ? page->findChild<OutputFeed*>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
        // A turn already booked still runs; it resets m_scheduled and appends whatever was queued
        // since.
        feed->m_pending.clear();
        feed->m_offset = 0;
    }
}

void OutputFeed::drain()
{
    m_scheduled = false;
    QElapsedTimer clock;
    clock.start();
    while (m_offset < m_pending.size()) {
        const int end = pieceEnd(m_pending, m_offset);
        m_page->forceAppendText(m_page->length(), m_pending.mid(m_offset, end - m_offset));
        m_offset = end;
        // Checked after a piece, so a turn appends at least one.
        if (m_offset < m_pending.size() && clock.elapsed() >= turnBudgetMs) {
            m_scheduled = true;
            QTimer::singleShot(0, this, &OutputFeed::drain);
            break;
        }
    }
    if (m_offset >= m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
    } else if (m_offset > pieceBytes * 16) {
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }
}
