#include "document/CSuperBuffer64.h"

#include "document/BufferHost.h"
#include "document/File.h"

#include <algorithm>

const char* Snapshot64::RangePointer(int64_t start, int64_t end)
{
    FreeRangeCopy();
    if (start >= 0 && start < end && end <= m_data->Length()) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = m_data->BlockAt(start, blockStart, blockEnd);
        if (end <= blockEnd)
            return block + (start - blockStart);
    }
    char* copy = NewRangeCopy(start, end);
    const int64_t from = std::max<int64_t>(start, 0);
    if (end > from)
        m_data->GetRange(copy + (from - start), from, end - from);
    return copy;
}

CSuperBuffer64::CSuperBuffer64(BufferHost* host) : CSuperBufferBase(host), m_data(new TextArrayData)
{
}

CSuperBuffer64::~CSuperBuffer64() = default;

void CSuperBuffer64::Detach()
{
    if (m_data->ref.loadRelaxed() != 1)
        m_data = SharedTextArray(new TextArrayData(*m_data));
}

void CSuperBuffer64::ApplyModification(ModificationRecord& record)
{
    const int64_t p = record.position;
    const int64_t ins = record.inserted;
    const int64_t del = record.deleted;
    // Taken before the base part, which may change nothing that matters here but reads the text.
    const std::optional<PreScannedChunk> chunk = PreScanned();
    CSuperBufferBase::ApplyModification(record);
    Detach();
    m_verbatimSave.clear();
    if (del > 0)
        m_data->Delete(p, del);
    if (ins > 0) {
        if (chunk && p > 0 && ins >= 2 && m_data->GetFile())
            m_data->AppendFileChunk(p, ins, chunk->fileOffset, chunk->lastByte);
        else if (record.text)
            m_data->Insert(p, ins, record.text);
    }
    m_data->Modified();
}

QString CSuperBuffer64::FileName() const
{
    const std::shared_ptr<File> file = m_data->GetFile();
    return file ? file->Name() : QString();
}

void CSuperBuffer64::SetFile(const QString& name)
{
    Detach();
    const std::shared_ptr<File> file = m_data->GetFile();
    if (file && m_data->HasFilePieces()) {
        // The text still comes from the file opened at load time; only its name changes.
        file->SetName(name);
        return;
    }
    m_data->SetFile(name.isEmpty() ? nullptr : std::make_shared<File>(name));
}

bool CSuperBuffer64::ReadsFrom(const QString& path) const
{
    const std::shared_ptr<File> file = m_data->GetFile();
    return file && file->IsSameFileAs(path);
}

void CSuperBuffer64::NoteSaved(const QString& path, bool verbatim)
{
    m_verbatimSave = verbatim ? path : QString();
}

void CSuperBuffer64::RebaseOnFile()
{
    const QString name = FileName();
    const bool saved = !name.isEmpty() && name == m_verbatimSave;
    m_verbatimSave.clear();
    // Only a file that holds this text byte for byte can serve its pieces from their own
    // positions; otherwise the pieces keep reading the file they were loaded from.
    if (!saved || !m_data->HasFilePieces())
        return;
    auto file = std::make_shared<File>(name);
    if (!file->IsOpen() || file->Size() != Length())
        return;
    Detach();
    m_data->RebaseFilePieces();
    m_data->SetFile(std::move(file));
}

std::unique_ptr<Snapshot> CSuperBuffer64::TakeSnapshot()
{
    if (Host() && Host()->IsSaving())
        return nullptr;
    return std::make_unique<Snapshot64>(m_data);
}
