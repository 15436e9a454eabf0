#pragma once
// One worker thread of a find or replace in files. Several run at once: each takes the next
// file entry from the shared queue, reads the file (or a snapshot of the document when the file
// is open in a view), detects its encoding, searches it with the request compiled for that
// encoding, and writes result lines into the entry, writes the replaced file, or has the view
// replace in its document.

#include "editor/EngineTypes.h"

#include <QString>

#include <memory>

class Grep;
class GrepQueue;
struct GrepEntry;

// What a scanner asks of the GUI thread about documents open in views. Both calls block the
// scanner until answered, and answer at once (null, nothing) once the run stops.
class OpenDocuments
{
public:
    // A snapshot of the document of the view showing path; null when there is none.
    virtual SnapshotRef takeViewSnapshot(const QString& path) = 0;
    // Replaces every match of the run's request in the document of the view showing path: the
    // number of matches replaced, 0 when none was (the run stopped first, or no such view).
    virtual int64_t replaceAllInView(const QString& path) = 0;

protected:
    ~OpenDocuments() = default;
};

// The searching side of one worker of a find or replace in files: it keeps its buffers and
// compiled forms from file to file, and belongs to one thread for the whole run.
class FileScaner
{
public:
    // leading, trailing: context lines written before and after each match line, 0..99.
    FileScaner(GrepQueue* queue, Grep* request, OpenDocuments* documents, int leading, int trailing);
    ~FileScaner();
    FileScaner(const FileScaner&) = delete;
    FileScaner& operator=(const FileScaner&) = delete;

    // Searches the file of an entry and publishes its result text into it, marking it finished.
    void scan(GrepEntry& entry);

private:
    class Scan;
    std::unique_ptr<Scan> m_scan;
};
