#include "regex/RegexSyntax.h"

const RegexSyntax regexSyntax = {
    0x7ff7d556u, // . * + ? {n,m} | ( ) \A\Z\z \G \1 [ ] \w \b \s \d ^$ [:x:] ?? \n \cX \017 \xHH \x{H}
    0x226b3bdau, // (?..) (?imx) ?+ && (?<n>) \k \g \C-x \M-x \v \p{} \p{^} \h \R \X \K (?(c))
    0x83a003dbu, // see RegexSyntax.h: invalid intervals literal, {,n}, look-behind alternatives,
                 // named groups capture alone, multiplex names, [0-9-a]
    RegexOption::PosixBracketAllRange | RegexOption::WordBoundAllRange,
    '\\',
};

const RegexSyntax literalSyntax = {
    0u,
    SyntaxOp2::IneffectiveEscape,
    0u,
    RegexOption::None,
    '\\',
};
