/*
 * Turns a loosely typed setting into a 64-bit integer and, on request, into an int within bounds.
 * optionNumber picks the conversion by the stored type and hands text to numberInText. Values too
 * large for 64 bits saturate instead of failing, so boundedOption moves them to a bound and keeps
 * its fallback for values that hold no number.
 */
#include "services/OptionNumber.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qlonglong Most = std::numeric_limits<qlonglong>::max();
constexpr qlonglong Least = std::numeric_limits<qlonglong>::min();

std::optional<qlonglong> numberInText(const QString& typed)
{
    const QString text = typed.trimmed();
    const bool sign = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'));
    if (text.size() == int(sign))
        return std::nullopt;
    // Checking the digits first means that a failed conversion below can only be an overflow;
    // "12px" stops here.
    for (int i = int(sign); i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok)
        return number;
    // Only digits, yet no 64-bit number: too long either way.
    return text.startsWith(QLatin1Char('-')) ? Least : Most;
}

} // namespace

std::optional<qlonglong> optionNumber(const QVariant& value)
{
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return qlonglong(std::min<qulonglong>(value.toULongLong(), qulonglong(Most)));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        if (std::isnan(real))
            return std::nullopt;
        // 2^63 is the first double beyond the 64-bit range.
        if (real >= 9223372036854775808.0)
            return Most;
        if (real <= -9223372036854775808.0)
            return Least;
        // Both ends are ruled out above, since converting an out-of-range real is undefined; -2.7
        // gives -2.
        return qlonglong(real);
    }
    case QMetaType::QString:
        return numberInText(value.toString());
    case QMetaType::QByteArray:
        return numberInText(QString::fromLatin1(value.toByteArray()));
    default:
        return std::nullopt;
    }
}

int boundedOption(const QVariant& value, int low, int high, int fallback)
{
    const std::optional<qlonglong> number = optionNumber(value);
    if (!number)
        return fallback;
    // Clamped in 64 bits before narrowing: 3000000000 within 0..100 gives 100. low must not exceed
    // high, as std::clamp requires.
    return int(std::clamp<qlonglong>(*number, low, high));
}
