/*
 * Builds one matcher out of many regular expression alternatives and runs it over terminal bytes.
 * compile() joins the alternatives, then derives from the compiled pattern the group names and the
 * table of possible first bytes, and on request a control sequence table that uses canMatchStart()
 * as its test. match() changes nothing in the grammar: its working memory is the caller's context,
 * and PCRE2's result codes are reduced to three outcomes.
 */
#include "terminal/TerminalGrammar.h"

// Must come before pcre2.h, which reads it to map generic names such as pcre2_match to the
// functions for 8-bit units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Whether the alternative can match some bytes that begin with start.
bool canMatchStart(const QByteArray& alternative, const QByteArray& start)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(alternative.constData()), alternative.size(),
                                     PCRE2_ANCHORED | PCRE2_DUPNAMES, &error, &offset, nullptr);
    // An alternative that does not compile on its own counts as a possible match instead of being
    // ruled out.
    if (code == nullptr)
        return true;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(start.constData()), PCRE2_SIZE(start.size()), 0,
                               PCRE2_PARTIAL_HARD, data, nullptr);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    // Running out of bytes counts as yes: for the alternative "abc", the start "ab" gives a
    // partial match and "ax" gives none.
    return rc >= 0 || rc == PCRE2_ERROR_PARTIAL;
}

} // namespace

std::shared_ptr<const TerminalGrammar> TerminalGrammar::compile(const QByteArrayList& alternatives, QString& error,
                                                                const QHash<QByteArray, QByteArray>& aliases,
                                                                bool withTable)
{
    const QByteArray joined = alternatives.join('|');
    auto grammar = std::make_shared<TerminalGrammar>();
    // Several alternatives spell one parameter: duplicate names are normal here.
    grammar->regex = std::make_unique<Pcre2::Regex>(joined.toStdString(), true, uint32_t(PCRE2_DUPNAMES));
    pcre2_code* code = grammar->regex->code();
    if (code == nullptr) {
        error = QStringLiteral("the grammar does not compile");
        return nullptr;
    }
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    // One more than the captures, since group 0 is the whole match; unnamed groups keep an empty
    // name.
    grammar->names.resize(int(captures) + 1);
    for (const auto& entry : Pcre2::nameTable(code))
        if (entry.second >= 0 && entry.second <= int(captures))
        {
            const QByteArray name = QByteArray::fromStdString(entry.first);
            grammar->names[entry.second] = aliases.value(name, name);
        }
    // Without a first byte set every byte is marked as a possible start, which costs extra match
    // attempts but misses no sequence.
    const std::unique_ptr<FirstByteSet> first = grammar->regex->firstByteSet(joined.toStdString());
    if (first)
        firstByteTable(*first, grammar->startTable);
    else
        std::fill(std::begin(grammar->startTable), std::end(grammar->startTable), uint8_t(1));
    if (withTable)
        grammar->sequences = ControlSequenceTable(alternatives, aliases, canMatchStart);
    return grammar;
}

TerminalGrammar::Result TerminalGrammar::match(Pcre2::JitContext* context, const char* bytes, int length, int at,
                                               int& begin, int& end, int& count) const
{
    if (context == nullptr || context->matchData == nullptr)
        return NoMatch;
    // PCRE2_NOTEMPTY refuses empty matches, so a Complete result covers at least one byte.
    const int rc = pcre2_match(regex->code(), reinterpret_cast<PCRE2_SPTR>(bytes), PCRE2_SIZE(length),
                               PCRE2_SIZE(at), PCRE2_PARTIAL_HARD | PCRE2_NOTEMPTY, context->matchData,
                               context->matchContext);
    // The candidate reaches the end of the bytes, so end is length; only group 0 has meaning here,
    // hence a count of 1.
    if (rc == PCRE2_ERROR_PARTIAL) {
        begin = int(context->ovector[0]);
        end = length;
        count = 1;
        return Partial;
    }
    // Matching errors end up here along with plain mismatches, and begin, end and count keep their
    // old values.
    if (rc <= 0)
        return NoMatch;
    begin = int(context->ovector[0]);
    end = int(context->ovector[1]);
    count = rc;
    return Complete;
}
