// Rendering of a match as HTML. Kept apart from the matcher so that code which only ranks
// candidates does not need the GUI module for QColor.
#include "regex/FuzzyMatcher.h"

#include <QtGui/QColor>

namespace {

QString colorName(const QColor& color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("transparent");
}

} // namespace

QString FuzzyMatcher::highlight(const QString& candidate, const QColor& foreground, const QColor& background)
{
    const int value = matchText(candidate);
    if (m_length == 0 || value <= 0)
        return candidate.toHtmlEscaped();

    QString opening;
    QString closing;
    if (foreground.isValid() || background.isValid()) {
        opening = QStringLiteral("<span style=\"color: %1; background-color: %2\">")
                      .arg(colorName(foreground), colorName(background));
        closing = QStringLiteral("</span>");
    }
    opening += QStringLiteral("<b>");
    closing.prepend(QStringLiteral("</b>"));

    if (m_wholeMatch)
        return opening + candidate.toHtmlEscaped() + closing;

    // Each run of consecutive positions is wrapped on its own. The pieces are escaped
    // separately, so no character of the candidate can ever be taken for markup.
    QString html;
    int32_t done = 0;
    for (int32_t j = 0; j < m_length;) {
        int32_t last = j;
        while (last + 1 < m_length && m_positions[size_t(last + 1)] == m_positions[size_t(last)] + 1)
            ++last;
        const int32_t start = m_positions[size_t(j)];
        const int32_t end = m_positions[size_t(last)] + 1;
        html += candidate.mid(done, start - done).toHtmlEscaped();
        html += opening;
        html += candidate.mid(start, end - start).toHtmlEscaped();
        html += closing;
        done = end;
        j = last + 1;
    }
    html += candidate.mid(done).toHtmlEscaped();
    return html;
}
