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

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <vector>

class FolderReader;
class GrepQueue;
struct GrepFolder;

// The walk itself runs on the run's workers (GrepQueue): each lists one folder at a time, its
// files in name order before its sub-folders in name order. Linked sub-folders are not
// entered, so a link back up cannot loop; a linked file is searched as the file it names.
class DirScaner
{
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

    DirScaner(const QString& paths, const QString& baseFolder);

    const std::vector<Root>& roots() const { return m_roots; }
    // Whether a path passes the filters of its kind.
    bool accepts(QString path, bool isFolder) const;

    // Puts the roots into the queue, in order; before the run's workers start.
    void addRoots(GrepQueue& queue) const;
    // Fills in the files and sub-folders of folder that the filters accept and that may hold
    // the find text, reading the folder through the calling worker's own reader. Any number of
    // threads may list folders at once.
    void list(GrepFolder& folder, GrepQueue& queue, FolderReader& reader) const;

private:
    void parse(const QString& paths, const QString& baseFolder);
    void addFilter(QString text, bool exclude);

    std::vector<Root> m_roots;
    std::vector<Filter> m_folderFilters;
    std::vector<Filter> m_fileFilters;
    bool m_includeFileFilter = false;
};
