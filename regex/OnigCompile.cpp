/*
 * Compiles patterns under the library-wide lock, compares compiled programs and walks their group
 * names. A failed compile travels as a PatternFailure until it is turned into text for the caller;
 * a successful one yields a raw pointer that makeOnigRegex wraps in a shared handle. The name walk
 * hands its callback pointers straight into the program, which collectGroupNames copies.
 */
#include "regex/OnigCompile.h"

#include "regex/CallbackEncoding.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternError.h"
#include "regex/RegexLibrary.h"

#include <mutex>

PatternProgram* compileOnigRegex(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                                 const CallbackEncoding* encoding, const RegexSyntax* syntax,
                                 std::string& errorText)
{
    // Held until return, so the error text is produced under the lock too.
    std::lock_guard<std::mutex> lock(onigMutex());
    PatternFailure failure;
    // A null begin passes only together with a null end, which gives an empty pattern.
    if (encoding == nullptr || syntax == nullptr || (begin == nullptr && end != nullptr)
        || end < begin) {
        failure.code = ONIGERR_INVALID_ARGUMENT;
        errorText = patternErrorText(failure, encoding);
        return nullptr;
    }
    std::unique_ptr<PatternProgram> program =
        compilePatternProgram(begin, end, options, *encoding, *syntax, failure);
    if (!program) {
        errorText = patternErrorText(failure, encoding);
        return nullptr;
    }
    // Ownership passes to the caller, who has to delete the program.
    return program.release();
}

OnigRegexHandle makeOnigRegex(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                              const CallbackEncoding* encoding, const RegexSyntax* syntax,
                              std::string& errorText)
{
    PatternProgram* program = compileOnigRegex(begin, end, options, encoding, syntax, errorText);
    if (program == nullptr)
        return nullptr;
    return OnigRegexHandle(program);
}

bool sameOnigRegex(const PatternProgram* a, const PatternProgram* b, bool relaxed)
{
    // Two null pointers compare as the same.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (a->code != b->code || a->encoding != b->encoding)
        return false;
    if (!relaxed)
        return a->options == b->options && a->syntax == b->syntax;
    if (a->syntax != &literalSyntax && b->syntax != &literalSyntax)
        return false;
    const RegexOptions optionsA = a->options & ~a->syntax->options;
    const RegexOptions optionsB = b->options & ~b->syntax->options;
    return optionsA == optionsB;
}

int onigForeachName(const PatternProgram* regex, OnigNameCallback callback, void* argument)
{
    if (regex == nullptr)
        return 0;
    for (const PatternProgramName& name : regex->names) {
        const auto* begin = reinterpret_cast<const uint8_t*>(name.name.data());
        const int r = callback(begin, begin + name.name.size(), int(name.groups.size()),
                               name.groups.data(), regex, argument);
        if (r != 0)
            return r;
    }
    return 0;
}

int collectGroupNames(const uint8_t* nameBegin, const uint8_t* nameEnd, int count,
                      const int* groups, const PatternProgram*, void* list)
{
    auto* names = static_cast<GroupNameList*>(list);
    const std::string name(reinterpret_cast<const char*>(nameBegin), size_t(nameEnd - nameBegin));
    for (int i = 0; i < count; ++i)
        names->emplace_back(name, groups[i]);
    return 0;
}
