/*
 * Turns a Json::Value tree into indented text by appending to one string. formatJson makes a fresh
 * Writer for each call, and writeValue sends non-empty objects and arrays to their own methods,
 * which call it again for their children. Scalars and empty containers become a single token. The
 * layout state is the current indentation plus the last character of the text, from which
 * writeIndent decides whether a line break is due.
 */
#include "base/JsonWriter.h"

#include <json/value.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr int kIndentSize = 4;
constexpr size_t kRightMargin = 74;

std::string quoted(const char* text, size_t length)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length + 2);
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        // The cast to unsigned matters where char is signed: a UTF-8 byte such as 0xC3 would be
        // negative, pass the test below 0x20 and be escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string realText(double value)
{
    if (std::isnan(value))
        return "null";
    // JSON has no literal for infinity, so it is written as a number far beyond the range of a
    // double.
    if (std::isinf(value))
        return value < 0 ? "-1e+9999" : "1e+9999";
    // to_chars in the general form is printf's %.17g in the C locale, whatever the process locale.
    char buffer[64];
    // 17 digits are enough to read the same double back; sign, point and exponent bring the
    // longest result to 24 characters, so the buffer has room.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    std::string text(buffer, result.ptr);
    // Keeps a whole number recognisable as a real: 3 is printed as "3" and becomes "3.0", while
    // 1e+20 already has an exponent.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string scalarText(const Json::Value& value)
{
    switch (value.type()) {
    case Json::intValue: return std::to_string(value.asLargestInt());
    case Json::uintValue: return std::to_string(value.asLargestUInt());
    case Json::realValue: return realText(value.asDouble());
    case Json::booleanValue: return value.asBool() ? "true" : "false";
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!value.getString(&begin, &end))
            return "\"\"";
        // Both ends come from getString, so a string with embedded zero bytes is written whole.
        return quoted(begin, static_cast<size_t>(end - begin));
    }
    case Json::arrayValue: return "[]";
    case Json::objectValue: return "{}";
    case Json::nullValue: break;
    }
    return "null";
}

class Writer
{
public:
    std::string write(const Json::Value& root)
    {
        writeValue(root);
        m_text += '\n';
        return std::move(m_text);
    }

private:
    // A line break before the next item unless the text already ends at an indentation or
    // after " : " (a nested container then opens on the member's line).
    void writeIndent()
    {
        if (!m_text.empty()) {
            const char last = m_text.back();
            if (last == ' ')
                return;
            if (last != '\n')
                m_text += '\n';
        }
        m_text.append(static_cast<size_t>(m_indent), ' ');
    }

    void writeWithIndent(const std::string& text)
    {
        writeIndent();
        m_text += text;
    }

    void writeValue(const Json::Value& value)
    {
        if (value.isObject() && !value.empty())
            writeObject(value);
        else if (value.isArray() && !value.empty())
            writeArray(value);
        else
            m_text += scalarText(value);
    }

    void writeObject(const Json::Value& value)
    {
        writeWithIndent("{");
        m_indent += kIndentSize;
        bool first = true;
        // Iteration follows jsoncpp's member map, which orders names by their bytes.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                m_text += ',';
            first = false;
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            writeWithIndent(quoted(name, static_cast<size_t>(end - name)));
            m_text += " : ";
            writeValue(*it);
        }
        m_indent -= kIndentSize;
        writeWithIndent("}");
    }

    // The one-line texts of the elements, or nothing when the array needs several lines.
    static bool oneLineElements(const Json::Value& array, std::vector<std::string>& texts)
    {
        const Json::ArrayIndex size = array.size();
        // Even one-character elements take three columns with their ", ", so 25 of them (75)
        // cannot fit and the children need not be examined.
        if (size * 3 >= kRightMargin)
            return false;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            const Json::Value& child = array[i];
            if ((child.isArray() || child.isObject()) && !child.empty())
                return false;
        }
        // The brackets with their inner spaces take 4 columns and each separator 2: the elements
        // 1, 2, 3 give 4 + 4 + 3 = 11, the length of "[ 1, 2, 3 ]". The caller passes no empty
        // array, so size - 1 cannot wrap. The indentation is not counted.
        size_t length = 4 + (size - 1) * 2;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            texts.push_back(scalarText(array[i]));
            length += texts.back().size();
        }
        return length < kRightMargin;
    }

    void writeArray(const Json::Value& value)
    {
        std::vector<std::string> texts;
        if (oneLineElements(value, texts)) {
            m_text += "[ ";
            for (size_t i = 0; i < texts.size(); ++i) {
                if (i > 0)
                    m_text += ", ";
                m_text += texts[i];
            }
            m_text += " ]";
            return;
        }
        writeWithIndent("[");
        m_indent += kIndentSize;
        const Json::ArrayIndex size = value.size();
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            if (i > 0)
                m_text += ',';
            // Indents before the element so that a nested container finds a trailing space and
            // opens on this same line.
            writeIndent();
            writeValue(value[i]);
        }
        m_indent -= kIndentSize;
        writeWithIndent("]");
    }

    std::string m_text;
    int m_indent = 0;
};

} // namespace

std::string formatJson(const Json::Value& value)
{
    return Writer().write(value);
}
