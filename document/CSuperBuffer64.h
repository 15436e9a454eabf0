#pragma once

#include "document/CSuperBufferBase.h"
#include "document/Snapshot.h"
#include "document/TextArrayData.h"

#include <QExplicitlySharedDataPointer>

using SharedTextArray = QExplicitlySharedDataPointer<TextArrayData>;

// A snapshot of the large-file store: holds one more reference to its piece table, which the
// store copies before its next change.
class Snapshot64 final : public Snapshot
{
public:
    explicit Snapshot64(SharedTextArray data) : m_data(std::move(data)) {}

    char CharAt(int64_t pos) const override { return m_data->CharAt(pos); }
    const char* RangePointer(int64_t start, int64_t end) override;
    int64_t Length() const override { return m_data->Length(); }
    const char* Window16(int64_t pos) override { return m_data->Window16(pos, m_window); }
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override { return m_data->BlockAt(pos, start, end); }

private:
    SharedTextArray m_data;
};

// The large-file store: the text of a file too large to copy into memory, kept as a piece table
// over the file (read on demand) and the edited bytes. Its memory is the pieces plus two 4 MiB
// windows per reading thread.
class CSuperBuffer64 final : public CSuperBufferBase
{
public:
    explicit CSuperBuffer64(BufferHost* host = nullptr);
    ~CSuperBuffer64() override;

    void ApplyModification(ModificationRecord& record) override;
    void RebaseOnFile() override;
    QString FileName() const override;
    char CharAt(int64_t pos) const override { return m_data->CharAt(pos); }
    int64_t GetRange(char* dst, int64_t pos, int64_t len) const override { return m_data->GetRange(dst, pos, len); }
    bool EqualRange(const char* bytes, int64_t start, int64_t end) const override
    {
        return m_data->EqualRange(bytes, start, end);
    }
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const override
    {
        return m_data->BlockAt(pos, start, end);
    }
    const char* Window16(int64_t pos) override { return m_data->Window16(pos, m_window); }
    void SetFile(const QString& name) override;
    std::unique_ptr<Snapshot> TakeSnapshot() override;
    bool IsDamaged() const override { return m_data->IsDamaged(); }
    bool ReadsFrom(const QString& path) const override;
    void NoteSaved(const QString& path, bool verbatim) override;

    const TextArrayData& Data() const { return *m_data; }

private:
    void Detach();

    SharedTextArray m_data;
    // The path of the last save that wrote the whole text byte for byte, until the next change.
    QString m_verbatimSave;
};
