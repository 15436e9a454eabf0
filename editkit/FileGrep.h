#pragma once
// One find or replace in files. The run's directory scanner turns the where text into roots and
// filters; its workers (as many as the CPUs the process may run on, on the threads of the
// program's GrepPool) walk the folders and search the files in parallel; a replace all's
// committers, on more of those threads, put the replaced files in place. It delivers a header
// line, the result text of each file in enumeration order, in chunks through found(), and a
// trailer with the elapsed time, after the count of files a replace all changed and
// "[User Canceled] " when the run was stopped. The first results go out as soon as they are
// collected, later ones at least every 250 ms.
//
// A stop ends the run's text as soon as the files being changed at that moment are in place: a
// file whose new text is not yet in place stays as it was, and the thread holding it drops the
// write while the trailer goes out. The thread ends, and the run deletes itself, once every worker returned.
//
// The run searches a copy of the request made when it is created: the search pane reuses its
// own request for the next command while this one goes on.

#include "editkit/FileScaner.h"
#include "editkit/GrepQueue.h"
#include "regex/Grep.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

class DirScaner;

class FileGrep : public QThread, private OpenDocuments
{
    Q_OBJECT
public:
    // openPaths: the paths of the documents open in views; they are searched (and replaced) in
    // their views. scanners: the number of workers, the CPUs the process may run on when -1.
    FileGrep(const Grep& request, QSet<QString> openPaths, QObject* parent = nullptr, int scanners = -1);
    ~FileGrep() override;

    // Context lines before and after each match line (0..99); set before start().
    void setContextLines(int leading, int trailing);

    // How the GUI thread reaches the documents of open views; both run on the GUI thread.
    using SnapshotHandler = std::function<SnapshotRef(const QString& path)>;
    // The replace handler answers how many matches it replaced in the document.
    using ReplaceHandler = std::function<int64_t(const QString& path, Grep* request)>;
    void setDocumentHandlers(SnapshotHandler snapshot, ReplaceHandler replace);

    const Grep& request() const { return m_request; }
    int scannerCount() const { return m_workers; }
    // Whether a scanner waits for the GUI thread to answer about an open document.
    bool isWaitingForGui() const { return m_queue.waitingCalls() > 0; }

    // The first line of a run's output for request, with its markers.
    static QByteArray header(const Grep& request);
    // What the trailer of a replace all says of the files it changed ("[3 files changed] ").
    static QByteArray changedFilesNote(int files);
    // Files (or documents of views) changed so far by a replace all.
    int filesChanged() const { return m_queue.filesChanged(); }

public slots:
    // Ends the run soon: the threads stop, and the trailer says the run was cancelled. Returns
    // at once; a scanner waiting for the GUI thread is released.
    void stop();

signals:
    // A chunk of UTF-8 result text.
    void found(const QByteArray& result);

protected:
    void run() override;

private:
    SnapshotRef takeViewSnapshot(const QString& path) override;
    int64_t replaceAllInView(const QString& path) override;
    void finishRun();
    // The body of each worker, on a pool thread.
    void work();
    // The body of each committer of a replace all, on a pool thread.
    void commit();

    Grep m_request;
    GrepQueue m_queue;
    QElapsedTimer m_clock;
    std::unique_ptr<DirScaner> m_dirScaner;
    int m_workers = 0;
    int m_leading = 0;
    int m_trailing = 0;
    SnapshotHandler m_snapshotHandler;
    ReplaceHandler m_replaceHandler;
};
