#pragma once
// Feeds captured output into an output page a bounded amount per turn of the event loop, so a
// tool that writes megabytes at once never freezes the window; what does not fit waits, in
// order, for the next turns.

#include <QByteArray>
#include <QObject>

class TextView;

class OutputFeed : public QObject
{
    Q_OBJECT
public:
    // The page's feed, made on first use (a child of the page, so it goes with it).
    static OutputFeed* of(TextView* page);
    // Appends bytes after everything queued before them.
    static void append(TextView* page, const QByteArray& bytes);
    // The last byte the page will hold once the queue is drained; 0 when it stays empty.
    static char lastByte(TextView* page);
    // Drops whatever is still queued.
    static void clear(TextView* page);

    // Longest time one turn spends appending, in ms.
    static constexpr qint64 turnBudgetMs = 8;

private:
    explicit OutputFeed(TextView* page);
    void drain();

    TextView* m_page;
    QByteArray m_pending;
    int m_offset = 0;
    bool m_scheduled = false;
};
