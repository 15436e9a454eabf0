#include "editkit/FileGrep.h"

#include "editkit/DirScaner.h"
#include "editkit/GrepLinePrinter.h"
#include "editkit/GrepPool.h"
#include "editkit/SearchPane.h"
#include "platform/CpuAffinity.h"
#include "platform/FolderReader.h"
#include "platform/FreeMemory.h"

#include <algorithm>
#include <chrono>

namespace {

// Files smaller than the find text cannot hold it; a regular expression may match anything.
int64_t minimumSize(const Grep& request)
{
    return request.isRegex() ? 0 : request.text.size();
}

void copyRequest(const Grep& from, Grep& to)
{
    to.options = from.options;
    to.action = from.action;
    to.text = from.text;
    to.replacement = from.replacement;
    to.paths = from.paths;
    to.baseFolder = from.baseFolder;
    to.state = from.state;
}

// Delivered chunks: at most about this many bytes. The first results go out at once, later ones
// at least this often, so a person sees a search's results while it runs.
constexpr int ChunkBytes = 1000000;
constexpr auto DeliveryInterval = std::chrono::milliseconds(250);
// Threads that put a replace all's files in place while the workers search on. Each mostly
// waits for the disk to make a file durable, and many waiting at once share its flushes: a
// replace of a thousand files ran a quarter faster with sixteen than with eight, on two CPUs
// and on eight, and no faster with more.
constexpr int Committers = 16;
// How long the run waits for text at a time when it holds none back.
constexpr auto IdleWait = std::chrono::milliseconds(1000);

} // namespace

FileGrep::FileGrep(const Grep& request, QSet<QString> openPaths, QObject* parent, int scanners)
    : QThread(parent), m_queue(std::move(openPaths), minimumSize(request))
{
    copyRequest(request, m_request);
    m_dirScaner = std::make_unique<DirScaner>(m_request.paths, m_request.baseFolder);
    m_workers = scanners >= 0 ? scanners : CpuAffinity::usableCpuCount();
    connect(this, &QThread::finished, this, &FileGrep::finishRun);
}

FileGrep::~FileGrep()
{
    // The window or the program goes away mid-run: nothing waits for this thread's answers.
    stop();
    wait();
}

void FileGrep::setContextLines(int leading, int trailing)
{
    m_leading = std::clamp(leading, 0, int(GrepLinePrinter::MaxContext));
    m_trailing = std::clamp(trailing, 0, int(GrepLinePrinter::MaxContext));
}

void FileGrep::setDocumentHandlers(SnapshotHandler snapshot, ReplaceHandler replace)
{
    m_snapshotHandler = std::move(snapshot);
    m_replaceHandler = std::move(replace);
}

QByteArray FileGrep::changedFilesNote(int files)
{
    const QString note = files == 1 ? tr("1 file changed") : tr("%1 files changed").arg(files);
    return (QLatin1Char('[') + note + QStringLiteral("] ")).toUtf8();
}

QByteArray FileGrep::header(const Grep& request)
{
    const int action = request.action;
    const QString findMarker = QString::fromLatin1(action == SearchPane::FindAll ? "\x1b\x08" "0" : "\x1b\x08" "1");
    const QString replacementMarker = QStringLiteral("\x1b\x08" "2");
    const QString find = findMarker + request.text + findMarker;
    const QString replacement = replacementMarker + request.replacement + replacementMarker;
    QString format;
    if (action == SearchPane::ReplaceAll)
        format = tr("Replace %1 with %3 in \"%2\"");
    else if (action == SearchPane::PreviewAll)
        format = tr("Preview of replace %1 with %3 in \"%2\"");
    else
        format = tr("Find %1 in \"%2\"");
    // One pass over the format: a '%2' typed in the find text stays as typed.
    const QString line = format.contains(QLatin1String("%3")) ? format.arg(find, request.paths, replacement)
                                                              : format.arg(find, request.paths);
    return (QLatin1Char('[') + line + QStringLiteral("]\n")).toUtf8();
}

void FileGrep::stop()
{
    m_queue.stop();
}

void FileGrep::work()
{
    FileScaner scaner(&m_queue, &m_request, static_cast<OpenDocuments*>(this), m_leading, m_trailing);
    FolderReader folders;
    GrepFolder* batch = nullptr;
    for (;;) {
        const GrepQueue::Work work = m_queue.next(batch);
        if (work.folder) {
            m_dirScaner->list(*work.folder, m_queue, folders);
            m_queue.listed(work.folder);
        } else if (work.file) {
            scaner.scan(*work.file);
        } else {
            break;
        }
    }
    m_queue.searchEnded();
}

void FileGrep::commit()
{
    while (std::unique_ptr<GrepCommit> commit = m_queue.nextCommit())
        commit->run();
}

void FileGrep::run()
{
    m_clock.start();
    emit found(header(m_request));
    if (m_workers > 0) {
        m_dirScaner->addRoots(m_queue);
        const int committers = m_request.action == SearchPane::ReplaceAll ? Committers : 0;
        m_queue.expectWorkers(m_workers, committers);
        GrepPool::instance().run(m_workers, [this] { work(); }, [this] { m_queue.workerEnded(); });
        if (committers > 0)
            GrepPool::instance().run(committers, [this] { commit(); }, [this] { m_queue.workerEnded(); });
    }

    using Clock = std::chrono::steady_clock;
    QByteArray buffer;
    bool delivered = false; // results went out before
    auto lastDelivery = Clock::now();
    bool done = m_workers <= 0;
    while (!done && !m_queue.isStopping()) {
        // Nothing held back: wait for text as long as it takes (a second at a time).
        const auto deadline = buffer.isEmpty() ? Clock::now() + IdleWait : lastDelivery + DeliveryInterval;
        // Before the first results a person waits for them; later ones go out on the clock.
        const QByteArray text = m_queue.collect(deadline, !delivered, done);
        if (!text.isEmpty()) {
            buffer += text;
            if (buffer.back() != '\n' && buffer.back() != '\r')
                buffer += "\r\n";
        }
        if (!buffer.isEmpty()
            && (!delivered || buffer.size() > ChunkBytes || Clock::now() - lastDelivery >= DeliveryInterval)) {
            emit found(buffer);
            buffer.clear();
            delivered = true;
            lastDelivery = Clock::now();
        }
    }
    // Every worker ends now: at once when stopped, or with nothing left to do.
    const bool cancelled = m_queue.isStopping();
    m_queue.stop();
    if (m_workers > 0) {
        // Stopped: the changes under way are done and counted first. The trailer does not wait
        // for the rest, writes the stop came too early for: their workers drop them, and may
        // still wait for a disk to do so.
        m_queue.waitForChanges();
        // Files searched out of order before the stop still belong in the results.
        buffer += m_queue.collectSearched();
    }
    if (m_request.action == SearchPane::ReplaceAll)
        buffer += changedFilesNote(m_queue.filesChanged());
    if (cancelled)
        buffer += "[User Canceled] ";
    buffer += "[Elapsed: " + QByteArray::number(m_clock.elapsed()) + "ms]";
    emit found(buffer);
    // The run's state is theirs until they return.
    if (m_workers > 0)
        m_queue.waitForWorkers();
}

void FileGrep::finishRun()
{
    // The workers' buffers and the result text in transit are free now: without this the
    // allocator's arenas keep them, and every search leaves the program larger.
    FreeMemory::giveBack();
    deleteLater();
}

SnapshotRef FileGrep::takeViewSnapshot(const QString& path)
{
    struct Call
    {
        GrepQueue::GuiCall call;
        SnapshotRef snapshot;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(this, [this, call, path] {
        if (!m_queue.isStopping() && m_snapshotHandler)
            call->snapshot = m_snapshotHandler(path);
        m_queue.answer(call->call);
    }, Qt::QueuedConnection);
    if (!m_queue.waitForAnswer(call->call))
        return nullptr;
    return call->snapshot;
}

int64_t FileGrep::replaceAllInView(const QString& path)
{
    struct Call
    {
        GrepQueue::GuiCall call;
        int64_t replaced = 0;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(this, [this, call, path] {
        if (!m_queue.isStopping() && m_replaceHandler)
            call->replaced = m_replaceHandler(path, &m_request);
        m_queue.answer(call->call);
    }, Qt::QueuedConnection);
    // Read under the queue's lock the answer was given under.
    return m_queue.waitForAnswer(call->call) ? call->replaced : 0;
}
