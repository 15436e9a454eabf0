#pragma once
// The directory scanner of a find in files: turns the where text into roots and filters, walks
// the roots and hands every accepted file to the queue, in enumeration order.
//
// The where text is split at ';'. A part naming an existing absolute file or folder (after "."
// and ".." are resolved against the base folder, and a leading "~" is the home folder) is a
// root; any other part is a filter, and a part starting with '-' excludes. A filter ending with
// '/' matches folders, any other files; letter case is ignored, '\' counts as '/', and a filter
// holding n slashes is matched against the last n slash-separated parts of a path ("*.h" a file
// name, "-build/" a folder name).

#include <QRegularExpression>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <vector>

class GrepQueue;

class DirScaner : public QThread
{
    Q_OBJECT
public:
    struct Root
    {
        QString path;
        bool isFile = false;
    };
    struct Filter
    {
        QRegularExpression pattern;
        bool exclude = false;
        int slashes = 0;
    };

    // queue may be null for parsing alone.
    DirScaner(const QString& paths, const QString& baseFolder, GrepQueue* queue);

    void stop() { m_stop.store(true); }

    const std::vector<Root>& roots() const { return m_roots; }
    // Whether a path passes the filters of its kind.
    bool accepts(QString path, bool isFolder) const;

protected:
    void run() override;

private:
    void parse(const QString& paths, const QString& baseFolder);
    void addFilter(QString text, bool exclude);
    void walkFolder(const QString& folder);
    void enqueue(const QString& path, int64_t size);

    std::atomic<bool> m_stop{false};
    std::vector<Root> m_roots;
    std::vector<Filter> m_folderFilters;
    std::vector<Filter> m_fileFilters;
    bool m_includeFileFilter = false;
    int64_t m_nextIndex = 0;
    GrepQueue* m_queue;
};
