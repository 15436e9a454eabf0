#pragma once
// A small C/C++ text with nested and consecutive blocks, for folding tests over the shipped
// scheme.
#include <QByteArray>

namespace CppBlocks {

//                                     display/document line
inline const QByteArray Source = "int f() {\n"    // 0
                                 "  if (a) {\n"   // 1
                                 "    x();\n"     // 2
                                 "  }\n"          // 3
                                 "}\n"            // 4
                                 "int g() {\n"    // 5
                                 "  y();\n"       // 6
                                 "}\n";           // 7, then the empty line 8

} // namespace CppBlocks
