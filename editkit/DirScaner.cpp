/*
 * Splits a typed list of paths into search roots and wildcard filters, then feeds a folder walk
 * with what passes them. parse makes a root of each absolute path that exists and a filter of the
 * rest; addRoots hands the roots to the queue. list reads one folder at a time, adding a node for
 * each accepted sub-folder and an entry for each accepted file. Both ask accepts, where the first
 * matching filter decides, so the typed order counts. Listing only reads the roots and filters;
 * its results go into the folder and queue passed in.
 */
#include "editkit/DirScaner.h"

#include "editkit/GrepQueue.h"
#include "platform/FolderReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also matches behind leading slashes, as in "/../x", but not a bare "." or "..", which normalise
// tests separately.
const QRegularExpression& relativeStart()
{
    static const QRegularExpression pattern(QStringLiteral("^/*\\.\\.?/"));
    return pattern;
}

// A part made absolute against base (which ends with '/'); false when a "." or ".." segment
// is left that cannot be resolved.
bool normalise(QString& part, const QString& base)
{
    // Only a trailing '/' marks a folder; a trailing backslash as typed does not.
    const bool trailingSlash = part.endsWith(QLatin1Char('/'));
    part.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bool prepended = false;
    // The base goes in front before the cleaning, so that ".." has something to climb: with base
    // "/home/u/", "../x" becomes "/home/u/../x" and then "/home/x".
    if (part == QLatin1String(".") || part == QLatin1String("..") || relativeStart().match(part).hasMatch()) {
        part.prepend(base);
        prepended = true;
    }
    part = QDir::cleanPath(part);
    // Some climbs show only after the cleaning: "a/../../x" shrinks to "../x" and needs the base
    // now.
    if (!prepended && relativeStart().match(part).hasMatch())
        part = QDir::cleanPath(base + part);
    // cleanPath drops the trailing slash, which addFilter needs to tell a folder filter from a
    // file filter.
    if (trailingSlash && !part.endsWith(QLatin1Char('/')))
        part += QLatin1Char('/');
    static const QRegularExpression leftOver(QStringLiteral("^\\.\\.?/|/\\.\\.?/"));
    return !leftOver.match(part).hasMatch();
}

// A leading "~" alone or before a separator is the home folder, as a shell reads it; "~user" and
// a "~" further in are names like any other.
QString expandHome(const QString& part)
{
    if (part == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the separator, so "~/src" gives the home path and "/src"; normalise turns a
    // backslash round later.
    if (part.startsWith(QLatin1String("~/")) || part.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + part.mid(1);
    return part;
}

} // namespace

DirScaner::DirScaner(const QString& paths, const QString& baseFolder)
{
    parse(paths, baseFolder);
}

// For example, "/src;-*.o;*.cpp;-build/" gives the root "/src" if it exists, file filters that
// exclude "*.o" and include "*.cpp", and a folder filter that excludes "build".
void DirScaner::parse(const QString& paths, const QString& baseFolder)
{
    QString base = baseFolder;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    static const QRegularExpression separator(QStringLiteral("\\s*;\\s*"));
    for (QString part : paths.split(separator, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const bool exclude = part.startsWith(QLatin1Char('-'));
        if (exclude)
            part = part.mid(1).trimmed();
        if (part.isEmpty())
            continue;
        part = expandHome(part);
        if (!normalise(part, base))
            continue;
        // An excluded part is a filter even when the path exists; it never becomes a root.
        if (exclude) {
            addFilter(part, true);
            continue;
        }
        // A plain "src" stays a filter even if the base holds such a folder, while "./src" was
        // made absolute and can be a root. An absolute path that does not exist, such as one with
        // wildcards, becomes a filter too.
        const QFileInfo info(part);
        if (part.startsWith(QLatin1Char('/')) && info.exists())
            m_roots.push_back({info.absoluteFilePath(), !info.isDir()});
        else
            addFilter(part, false);
    }
}

void DirScaner::addFilter(QString text, bool exclude)
{
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1Char('/'))) {
        int run = 0;
        while (run < text.size() && text[run] == QLatin1Char('/'))
            ++run;
        if (run >= 3)
            text = text.mid(run - 2);
    } else {
        text.prepend(QLatin1Char('/'));
    }
    const bool folder = text.endsWith(QLatin1Char('/'));
    Filter filter;
    filter.exclude = exclude;
    filter.slashes = int(text.count(QLatin1Char('/')));
    filter.pattern = QRegularExpression(QRegularExpression::wildcardToRegularExpression(text),
                                        QRegularExpression::CaseInsensitiveOption);
    if (folder) {
        m_folderFilters.push_back(std::move(filter));
    } else {
        // Remembers that some file filter includes, which makes accepts refuse files that no
        // filter matches.
        m_includeFileFilter = m_includeFileFilter || !exclude;
        m_fileFilters.push_back(std::move(filter));
    }
}

// With the filter "/build/" (2 slashes), the folder "/a/b/build" gets its closing slash and is
// compared by its tail "/build/"; its parents play no part.
bool DirScaner::accepts(QString path, bool isFolder) const
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isFolder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (const Filter& filter : isFolder ? m_folderFilters : m_fileFilters) {
        // The tail of the path that holds as many '/' as the filter.
        int from = path.size();
        int slashes = 0;
        // The test from > 0 matters because lastIndexOf takes -1 as the last character and would
        // start again from the end.
        while (slashes < filter.slashes && from > 0) {
            from = path.lastIndexOf(QLatin1Char('/'), from - 1);
            if (from < 0)
                break;
            ++slashes;
        }
        if (slashes != filter.slashes || from < 0)
            continue;
        if (filter.pattern.match(path.midRef(from)).hasMatch())
            return !filter.exclude;
    }
    return isFolder || !m_includeFileFilter;
}

void DirScaner::addRoots(GrepQueue& queue) const
{
    for (const Root& root : m_roots) {
        // A file named as a root must still pass the file filters, while a root folder is taken
        // without asking. Anything that is not a folder was stored as a file, hence the isFile
        // test.
        if (root.isFile) {
            const QFileInfo info(root.path);
            if (info.isFile() && accepts(root.path, false))
                queue.addRootFile(QFile::encodeName(root.path), info.size());
        } else {
            queue.addRootFolder(QFile::encodeName(root.path));
        }
    }
}

// Names are appended straight to folder.nativePath, so it has to end with '/', as the sub-folder
// paths built here do.
void DirScaner::list(GrepFolder& folder, GrepQueue& queue, FolderReader& reader) const
{
    if (!reader.open(folder.nativePath.constData()))
        return;
    const int dirFd = reader.fd();
    // Names go into one block, not a string each: the walk allocates per folder, not per file.
    struct Item
    {
        // An offset stays right when names grows and moves its text; a pointer would not.
        size_t name; // offset in names
        size_t length;
        bool isFolder;
        int64_t size;
    };
    std::string names;
    std::vector<Item> items;
    bool anyFile = false;
    FolderReader::Entry entry;
    while (reader.next(entry)) {
        if (queue.isStopping())
            break;
        const char* name = entry.name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        FolderReader::Type type = entry.type;
        struct stat info;
        // Some file systems do not report the type. The link itself is examined here, not its
        // target, so that it reaches the link case below.
        if (type == FolderReader::Type::Unknown) {
            if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? FolderReader::Type::Folder
                : S_ISLNK(info.st_mode)  ? FolderReader::Type::Link
                : S_ISREG(info.st_mode)  ? FolderReader::Type::File
                                         : FolderReader::Type::Other;
        }
        bool isFolder = false;
        // -1 stands for a size not known yet; such a file skips the size question further down.
        int64_t size = -1;
        if (type == FolderReader::Type::Folder) {
            isFolder = true;
            size = 0;
        } else if (type == FolderReader::Type::File && entry.type == FolderReader::Type::File) {
            // Size unknown: a stat per file would cost as much as reading a small one.
            anyFile = true;
        } else if (type == FolderReader::Type::File || type == FolderReader::Type::Link) {
            // Follows the link: only a regular file behind it counts. Links to folders are
            // skipped, so the walk cannot go round in circles through them.
            if (::fstatat(dirFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            size = int64_t(info.st_size);
            anyFile = true;
        } else {
            continue;
        }
        const size_t length = std::strlen(name);
        items.push_back({names.size(), length, isFolder, size});
        // The closing zero is copied too, because the sort and the entries use the names as C
        // strings.
        names.append(name, length + 1);
    }
    // The folder stays open for its files, given to it once they are known.
    if (anyFile && !queue.isStopping() && queue.mayKeepFolderOpen())
        folder.folderFd.store(reader.release());
    reader.close();
    // Taken only now that names has stopped growing; the sort and the copies below read through
    // it.
    const char* const text = names.data();
    // Byte order of the names, as the walk has always listed them.
    std::sort(items.begin(), items.end(),
              [text](const Item& a, const Item& b) { return std::strcmp(text + a.name, text + b.name) < 0; });
    // Paths as text only where a filter or an open document needs them.
    const QString folderPath = QFile::decodeName(folder.nativePath);
    // Wraps the name without copying it, so the result must not outlive names.
    const auto nameOf = [text](const Item& item) { return QByteArray::fromRawData(text + item.name, int(item.length)); };
    std::vector<const Item*> files;
    files.reserve(items.size());
    size_t fileNameBytes = 0;
    for (const Item& item : items) {
        if (queue.isStopping())
            return;
        if (item.isFolder) {
            if (m_folderFilters.empty() || accepts(folderPath + QFile::decodeName(nameOf(item)), true)) {
                auto sub = std::make_unique<GrepFolder>();
                sub->nativePath = folder.nativePath + nameOf(item) + '/';
                folder.folders.push_back(std::move(sub));
            }
            continue;
        }
        const bool filtered = !m_fileFilters.empty();
        // Asked first without a path, which spares building one for most sizes the queue takes
        // anyway; only a refusal is asked again with the path.
        const bool small = item.size >= 0 && !queue.mayHold(QString(), item.size);
        if (filtered || small) {
            const QString path = folderPath + QFile::decodeName(nameOf(item));
            if ((filtered && !accepts(path, false)) || (small && !queue.mayHold(path, item.size)))
                continue;
        }
        files.push_back(&item);
        fileNameBytes += item.length + 1;
    }
    // Without files there is no count to set in filesLeft, so the folder goes back to the queue at
    // once.
    if (files.empty()) {
        queue.releaseFolder(folder);
        return;
    }
    // One block holds all names with their zeros: "a.c" and "bc.h" take 4 + 5 = 9 bytes. It
    // belongs to the folder because the entries refer to it.
    folder.names.reset(new char[fileNameBytes]);
    folder.files.reset(new GrepEntry[files.size()]);
    folder.fileCount = int(files.size());
    char* at = folder.names.get();
    for (size_t i = 0; i < files.size(); ++i) {
        std::memcpy(at, text + files[i]->name, files[i]->length + 1);
        folder.files[i].name = at;
        folder.files[i].size = files[i]->size;
        folder.files[i].folder = &folder;
        at += files[i]->length + 1;
    }
    // Stored after every entry is filled, so that the count never runs ahead of the entries.
    folder.filesLeft.store(folder.fileCount);
}
