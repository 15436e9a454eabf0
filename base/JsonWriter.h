#pragma once
#include <string>

namespace Json {
class Value;
}

// The text of every JSON file the program writes: 4-space indentation, members in byte order
// of their names, arrays on one line while they are short (fewer than 25 elements, no
// non-empty container inside, shorter than 74 columns), reals with 17 significant digits,
// non-ASCII bytes written as they are, and a final line feed.
std::string formatJson(const Json::Value& value);
