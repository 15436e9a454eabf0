#pragma once
// The completion analyzer of a document's language: indexes the words of the text and answers
// completion requests. The language engine derives it and defines the list it answers.

#include "document/DocumentAnalyzer.h"

#include <QRandomGenerator>
#include <QString>

#include <memory>
#include <iterator>
#include <set>

struct CompletionList;

class CompleteAnalyzer : public DocumentAnalyzer
{
public:
    // The accepted-text history keeps at most this many texts.
    static constexpr size_t AcceptedLimit = 30;

    // The completion candidates for the word typed before position; null when there are none.
    virtual std::shared_ptr<CompletionList> completeAt(int64_t /*position*/) { return nullptr; }
    // Whether completion may replace [start, end).
    virtual bool allowsRange(int64_t /*start*/, int64_t /*end*/) const { return false; }

    // Whether the text of [start, end) is a word the analyzer has indexed; ranges of 3 bytes or
    // fewer never are.
    bool knowsWord(int64_t start, int64_t end) const { return end - start > 3 && isIndexedWord(start, end); }

    // Remembers a text the user accepted from a list. A full history first forgets an entry
    // chosen at random among the first AcceptedLimit, so that old choices fade out.
    void rememberAccepted(const QString& text)
    {
        SpinLockGuard guard(lock);
        if (m_accepted.size() >= AcceptedLimit) {
            auto victim = m_accepted.begin();
            std::advance(victim, m_random.bounded(int(AcceptedLimit)));
            m_accepted.erase(victim);
        }
        m_accepted.insert(text);
    }
    // A copy of the accepted texts, ordered by text.
    std::set<QString> acceptedTexts() const
    {
        SpinLockGuard guard(lock);
        return m_accepted;
    }
    bool wasAccepted(const QString& text) const
    {
        SpinLockGuard guard(lock);
        return m_accepted.count(text) != 0;
    }
    // Makes the history's random choices repeatable.
    void seedAcceptedHistory(quint32 seed)
    {
        SpinLockGuard guard(lock);
        m_random.seed(seed);
    }

protected:
    // The language engine's word index; called only for ranges longer than 3 bytes.
    virtual bool isIndexedWord(int64_t /*start*/, int64_t /*end*/) const { return false; }

private:
    // Guarded by lock.
    std::set<QString> m_accepted;
    QRandomGenerator m_random{QRandomGenerator::global()->generate()};
};
