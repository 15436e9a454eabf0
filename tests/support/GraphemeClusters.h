#pragma once
// Lines whose characters are clusters of several code points, in several scripts, and where the
// platform's grapheme rules put their cluster edges.

#include <QString>
#include <QTextBoundaryFinder>

#include <cstdint>
#include <string>
#include <vector>

// Arabic between Latin words, Hebrew with Latin, digits and brackets, joined emoji and an emoji
// with a skin tone, a flag and an emoji in its emoji presentation, letters with combining marks.
inline const std::vector<std::string>& mixedScriptLines()
{
    static const std::vector<std::string> lines = {
        "hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 world",
        "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def (\xD7\x90\xD7\x91) 12",
        "Emoji: \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!",
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA flag, \xE2\x9D\xA4\xEF\xB8\x8F heart",
        "cafe\xCC\x81 nai\xCC\x88ve",
    };
    return lines;
}

// The byte offsets of the platform's grapheme cluster edges in a UTF-8 line, 0 and its length
// included.
inline std::vector<int64_t> clusterEdges(const std::string& line)
{
    const QString text = QString::fromStdString(line);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<int64_t> edges;
    for (int at = 0; at >= 0; at = finder.toNextBoundary())
        edges.push_back(text.left(at).toUtf8().size());
    return edges;
}
