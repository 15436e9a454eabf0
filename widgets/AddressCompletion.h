#pragma once
#include "widgets/ListModel.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class FuzzyMatcher;

// Roles of the address completion rows beside the shared ones.
constexpr int PathRole = ActionRole; // the location, trimmed

// Scores completion candidates against the matcher's pattern and turns the best into rows. A
// matching candidate's score is weighted by its kind of row; file-system rows count their file
// name twice, and an exact match weighs 10. The rows come out by score, at most 9999 of them,
// all but the best nine in path order.
class CompletionScorer
{
public:
    explicit CompletionScorer(FuzzyMatcher& matcher);

    // The weighted score of location; 0 when it does not match.
    double score(const QString& location, int kind);
    // Keeps location with a score above 0.
    void keep(double score, const QString& location, int kind);
    void add(const QString& location, int kind) { keep(score(location, kind), location, kind); }
    // Appends the kept candidates to rows in their order and forgets them.
    void takeRows(ListModelData& rows);

private:
    struct Candidate {
        double score;
        QString location;
        int kind;
    };

    FuzzyMatcher& m_matcher;
    // Pattern units up to its last separator: the entries of the typed folder begin with them.
    int32_t m_shared = 0;
    std::vector<Candidate> m_kept;
};

// Which entries of a folder listing matched the last pattern. A pattern that extends that one
// can only match among them, so the next keystroke scores those alone.
struct ListingMatches {
    QStringList listing;
    QString pattern;
    int mode = -1;
    std::vector<int32_t> matched; // indexes into listing, ascending
};

// Offers every matching entry of listing to scorer in listing order, but for those skip()
// accepts; memo spares the entries that cannot match.
void scoreListing(CompletionScorer& scorer, FuzzyMatcher& matcher, const QStringList& listing, int kind,
                  ListingMatches& memo, const std::function<bool(const QString&)>& skip);

// The entries of a folder (native separators, without "." and ".."); empty when it cannot be
// read. Listings are cached per folder until the folder changes.
QStringList folderEntries(const QString& folder);
