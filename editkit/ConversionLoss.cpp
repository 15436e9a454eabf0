#include "editkit/ConversionLoss.h"

#include "editkit/Encodings.h"

#include <QTextCodec>
#include <QTextEncoder>

#include <algorithm>
#include <memory>

namespace {

// Index of the first surrogate without its partner in text from `from` on, or -1. A high
// surrogate that ends the text may be completed by the next chunk and does not count.
int loneSurrogate(const QString& text, int from)
{
    const int size = text.size();
    for (int i = from; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 == size)
                return -1;
            if (!text.at(i + 1).isLowSurrogate())
                return i;
            ++i;
        } else if (c.isLowSurrogate()) {
            return i;
        }
    }
    return -1;
}

} // namespace

ConversionLoss::ConversionLoss(QTextCodec* codec, qint64 base)
    : m_codec(codec), m_encoder(codec->makeEncoder(QTextCodec::IgnoreHeader)),
      m_unitsKept(codec == utf16LECodec() || codec == utf16BECodec()), m_matched(base)
{
}

ConversionLoss::~ConversionLoss() = default;

void ConversionLoss::lostAt(qint64 offset)
{
    if (m_firstLoss < 0)
        m_firstLoss = offset;
}

qint64 ConversionLoss::offsetOf(const QString& text, int index, qint64 start) const
{
    if (m_unitsKept)
        return start + qint64(index) * 2;
    const std::unique_ptr<QTextEncoder> fresh(m_codec->makeEncoder(QTextCodec::IgnoreHeader));
    return start + fresh->fromUnicode(text.constData(), index).size();
}

void ConversionLoss::check(const char* bytes, int length, const QString& text)
{
    if (m_firstLoss >= 0)
        return;
    const qint64 start = m_matched;
    if (m_unitsKept) {
        m_pending.append(bytes, length);
        const int written = int(std::min<qint64>(qint64(text.size()) * 2, m_pending.size()));
        m_pending.remove(0, written);
        m_matched += written;
    } else {
        const QByteArray written = m_encoder->fromUnicode(text);
        m_pending.append(bytes, length);
        const int common = int(std::min(written.size(), m_pending.size()));
        const auto mismatch = std::mismatch(written.constData(), written.constData() + common, m_pending.constData());
        const int same = int(mismatch.first - written.constData());
        if (same < written.size()) {
            lostAt(m_matched + same);
            return;
        }
        m_pending.remove(0, written.size());
        m_matched += written.size();
    }
    if (text.isEmpty())
        return;
    // The document's UTF-8 cannot hold a surrogate without its partner, also one split from
    // it by a chunk edge.
    int from = 0;
    if (m_trailingHigh >= 0) {
        if (!text.at(0).isLowSurrogate()) {
            lostAt(m_trailingHigh);
            return;
        }
        from = 1;
    }
    const int at = loneSurrogate(text, from);
    if (at >= 0) {
        lostAt(offsetOf(text, at, start));
        return;
    }
    // No lone surrogate before it: a high one at the end waits for the next text.
    const int last = text.size() - 1;
    m_trailingHigh = last >= from && text.at(last).isHighSurrogate() ? offsetOf(text, last, start) : -1;
}

void ConversionLoss::finish()
{
    if (m_trailingHigh >= 0)
        lostAt(m_trailingHigh);
    if (!m_pending.isEmpty())
        lostAt(m_matched);
}
