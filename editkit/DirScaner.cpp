#include "editkit/DirScaner.h"

#include "editkit/GrepQueue.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    if (part == QLatin1String(".") || part == QLatin1String("..") || relativeStart().match(part).hasMatch()) {
        part.prepend(base);
        prepended = true;
    }
    part = QDir::cleanPath(part);
    if (!prepended && relativeStart().match(part).hasMatch())
        part = QDir::cleanPath(base + part);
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
    if (part.startsWith(QLatin1String("~/")) || part.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + part.mid(1);
    return part;
}

} // namespace

DirScaner::DirScaner(const QString& paths, const QString& baseFolder, GrepQueue* queue)
    : m_queue(queue)
{
    parse(paths, baseFolder);
}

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
        if (exclude) {
            addFilter(part, true);
            continue;
        }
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
        m_includeFileFilter = m_includeFileFilter || !exclude;
        m_fileFilters.push_back(std::move(filter));
    }
}

bool DirScaner::accepts(QString path, bool isFolder) const
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isFolder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (const Filter& filter : isFolder ? m_folderFilters : m_fileFilters) {
        // The tail of the path that holds as many '/' as the filter.
        int from = path.size();
        int slashes = 0;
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

void DirScaner::run()
{
    for (const Root& root : m_roots) {
        if (m_stop.load())
            break;
        if (root.isFile) {
            const QFileInfo info(root.path);
            if (info.isFile() && accepts(root.path, false))
                enqueue(root.path, info.size());
        } else {
            walkFolder(root.path);
        }
    }
    if (m_queue)
        m_queue->finishScan();
}

void DirScaner::enqueue(const QString& path, int64_t size)
{
    const int64_t index = m_nextIndex++;
    if (m_queue)
        m_queue->enqueue(index, path, size);
}

void DirScaner::walkFolder(const QString& top)
{
    // Depth first, a folder's own files before its sub-folders, both in name order. Linked
    // sub-folders are not entered, so a link back up cannot loop; a linked file is searched as
    // the file it names.
    std::vector<QString> pending{top};
    while (!pending.empty() && !m_stop.load()) {
        QString folder = pending.back();
        pending.pop_back();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QByteArray native = QFile::encodeName(folder);
        DIR* dir = ::opendir(native.constData());
        if (!dir)
            continue;
        const int dirFd = ::dirfd(dir);
        struct Item
        {
            QByteArray name;
            bool isFolder;
            int64_t size;
        };
        std::vector<Item> items;
        while (const dirent* entry = ::readdir(dir)) {
            if (m_stop.load())
                break;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = entry->d_type;
            struct stat info;
            if (type == DT_UNKNOWN) {
                if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                items.push_back({QByteArray(name), true, 0});
            } else if (type == DT_REG && entry->d_type == DT_REG) {
                // Size unknown: a stat per file would cost as much as reading a small one.
                items.push_back({QByteArray(name), false, -1});
            } else if (type == DT_REG || type == DT_LNK) {
                if (::fstatat(dirFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
                items.push_back({QByteArray(name), false, int64_t(info.st_size)});
            }
        }
        ::closedir(dir);
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
        std::vector<QString> subFolders;
        for (const Item& item : items) {
            if (m_stop.load())
                return;
            const QString path = folder + QFile::decodeName(item.name);
            if (item.isFolder) {
                if (accepts(path, true))
                    subFolders.push_back(path);
            } else if (accepts(path, false)) {
                enqueue(path, item.size);
            }
        }
        // Reversed onto the stack, so the first sub-folder is walked next.
        pending.insert(pending.end(), subFolders.rbegin(), subFolders.rend());
    }
}
