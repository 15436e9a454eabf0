#include "editkit/GrepQueue.h"

#include <QDir>

GrepQueue::GrepQueue(QSet<QString> openPaths, int64_t minimumSize)
    : m_openPaths(std::move(openPaths)), m_minimumSize(minimumSize)
{
}

bool GrepQueue::isOpen(const QString& path) const
{
    // Letter case counts: two paths that differ only in case are two files here.
    return !m_openPaths.isEmpty() && m_openPaths.contains(QDir::cleanPath(path));
}

void GrepQueue::enqueue(int64_t index, const QString& path, int64_t size)
{
    if (size >= 0 && size < m_minimumSize && !isOpen(path))
        return;
    auto entry = std::make_unique<GrepEntry>();
    entry->index = index;
    entry->size = size;
    entry->path = path;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(std::move(entry));
    }
    m_work.notify_one();
}

void GrepQueue::finishScan()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_scanDone = true;
    }
    m_work.notify_all();
    m_changed.notify_all();
}

GrepEntry* GrepQueue::take()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_work.wait(guard, [this] { return isStopping() || m_taken < m_entries.size() || m_scanDone; });
    if (isStopping() || m_taken >= m_entries.size())
        return nullptr;
    return m_entries[m_taken++].get();
}

void GrepQueue::publish(GrepEntry* entry, QByteArray piece, bool finished)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!piece.isEmpty())
            entry->output += piece;
        entry->finished = finished || entry->finished;
        wake = !m_entries.empty() && m_entries.front().get() == entry;
    }
    // Only the front entry's text can be collected now; a later one waits for it.
    if (wake)
        m_changed.notify_all();
}

bool GrepQueue::frontReady() const
{
    if (m_entries.empty())
        return m_scanDone;
    const GrepEntry& front = *m_entries.front();
    return front.finished || !front.output.isEmpty();
}

QByteArray GrepQueue::collect(std::chrono::steady_clock::time_point deadline, bool& done)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_until(guard, deadline, [this] { return isStopping() || frontReady(); });
    QByteArray text;
    while (!m_entries.empty()) {
        GrepEntry& front = *m_entries.front();
        if (!front.output.isEmpty()) {
            text += front.output;
            front.output.clear();
        }
        if (!front.finished)
            break;
        m_entries.pop_front();
        --m_taken;
    }
    done = m_scanDone && m_entries.empty();
    return text;
}

void GrepQueue::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping.store(1);
    }
    m_work.notify_all();
    m_changed.notify_all();
}

void GrepQueue::answer(GuiCall& call)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        call.answered = true;
    }
    m_changed.notify_all();
}

bool GrepQueue::waitForAnswer(const GuiCall& call)
{
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_waitingCalls;
    m_changed.wait(guard, [&] { return isStopping() || call.answered; });
    --m_waitingCalls;
    return call.answered;
}
