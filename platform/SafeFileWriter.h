#pragma once

#include <QString>
#include <cstdint>

// Writes a new content for a file so that a failure (a full disk, a lost device, a refused
// folder) leaves the old file byte for byte. Every write, the sync and the final step are
// checked, and a failure keeps the system's own reason ("No space left on device").
//
// Normally the text goes to a temporary file beside the target that replaces it by a rename on
// commit. When the folder refuses new files but the file itself may be written and the caller
// allows it, the writer works in place instead: the text is collected in a temporary file of the
// system's temporary folder, the old bytes are copied aside on commit, and only then is the file
// overwritten; a failed overwrite puts the old bytes back, and if even that fails the error names
// the copy that holds them. Nothing is written to the target before commit. A file with more
// than one hard link is written in place the same way where in-place writing is allowed, so that
// every name of it sees the new text.
//
// Symbolic links are followed to the end of their chain: the file they lead to receives the
// text, and every link stays a link.
//
// The temporary beside the file (".NAME.velmsave.XXXXXX") is locked (flock) while it exists, so
// that the next write of the file can tell the leftovers of a killed write from the temporary of
// a write under way in another running copy, and remove only the former.

// Decides at the last moment whether a commit may still change its file. mayChange() is asked
// once the new text is complete and durable, right before the file's first change; a no drops
// the write and leaves the file as it was. After a yes, changed() follows as soon as the change
// is done, telling whether the file holds the new text: for the usual rename that is at once,
// before the folder is synced, so that whoever answers can wait for the changes under way
// without waiting for the disk.
class CommitGate
{
public:
    virtual bool mayChange() = 0;
    virtual void changed(bool replaced) = 0;

protected:
    ~CommitGate() = default;
};

class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // What a write may do to a file with more than one name (hard links) that it cannot write
    // in place: replace the file under this name alone, the other names keeping the old text,
    // or refuse before anything is written.
    enum LinkPolicy { MayReplaceLinked, KeepLinks };

    // Prepares the write. Temporaries of earlier writes of the same file that were killed
    // half-way (and that no running writer holds) are removed first.
    bool open(const QString& path, bool allowInPlace = false, LinkPolicy links = MayReplaceLinked);
    // Prepares the write of a file only its owner may read (secrets, host keys): the new file
    // is 0600 whatever the old one was, before a byte of it is written, and it always replaces
    // the old file by a rename.
    bool openPrivate(const QString& path);
    bool write(const char* data, int64_t len);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Makes the new content the file's; false (old content kept) on any failure, and when gate
    // (if given) refuses the change.
    bool commit(CommitGate* gate = nullptr);
    // Drops what was written; the target is left untouched.
    void cancel();

    bool inPlace() const { return m_inPlace; }

    // The number of other names of the file path leads to (links followed): 0 for a file with
    // one name, or none.
    static int otherNames(const QString& path);
    // Whether a write allowed in place can write path's file in place now: it is writable and
    // the temporary folder has room to keep its old bytes aside meanwhile.
    static bool canWriteInPlace(const QString& path);
    // The reason of the last failure, in the system's words.
    QString errorString() const { return m_error; }

private:
    bool prepare(const QString& path, bool allowInPlace, bool ownerOnly, LinkPolicy links);
    bool fail(int error, const QString& context = QString());
    bool commitInPlace(CommitGate* gate);
    void closeTemporary();

    QByteArray m_target;     // the file that receives the text (links resolved)
    QByteArray m_temporary;  // the temporary file while it exists
    int m_fd = -1;
    // Holds the temporary's lock after m_fd is closed, until the rename.
    int m_lockFd = -1;
    bool m_inPlace = false;
    bool m_failed = false;
    QString m_error;
};
