#pragma once
#include <QString>

// Whether two file paths name the same file by their text: letter case counts on this system
// ("A.txt" and "a.txt" are two files). Paths are compared after cleaning ("a//b/../c").
bool samePath(const QString& a, const QString& b);
