#pragma once
// The longest run of bytes that every match of a pattern consumes, so that a search can look for
// those bytes first (with the literal kernels, far faster than trying the pattern at every
// position) and try the pattern only on the lines around each occurrence.
//
// A literal is only given where that shortcut finds exactly the matches a plain search finds:
// the pattern cannot consume a line feed (so a match lies inside one line, and a line without
// the literal holds no match start), it does not use \G or \K (which tie a match to where the
// search started), and its encoding is UTF-8 or ASCII (where the byte 0x0A is a line feed and
// nothing else). Bytes inside look-arounds are not consumed and never count; alternations and
// optional parts give nothing.

#include <string>

struct PatternProgram;

struct RequiredLiteral {
    std::string bytes; // empty: no literal
    // Compare ASCII letters in either case. Only letters whose case variants are the two ASCII
    // ones are kept (not k and s, which fold to the Kelvin sign and the long s), and no letter
    // that a character folding to several characters could stand for (ff, fi, fl, st, ss, or a
    // letter beside a non-ASCII character).
    bool ignoreCase = false;

    bool empty() const { return bytes.empty(); }
};

// The literal of a compiled program, read from the pattern text it was compiled from; empty
// when there is none (see above) or the program has no text.
RequiredLiteral requiredLiteral(const PatternProgram& program);
