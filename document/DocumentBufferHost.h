#pragma once
// The document's side of its text buffer: hands the buffer the per-line data and line change
// states that follow its lines, and tells it whether undo collects and whether a save runs. A
// member of the document, so that the document itself keeps no virtual functions.

#include "document/BufferHost.h"

class Document;

class DocumentBufferHost final : public BufferHost
{
public:
    explicit DocumentBufferHost(Document& document) : m_document(document) {}
    DocumentBufferHost(const DocumentBufferHost&) = delete;
    DocumentBufferHost& operator=(const DocumentBufferHost&) = delete;

    PerLineData* PerLine() override;
    LineChangeStates* LineStates() override;
    bool IsCollectingUndo() const override;
    bool IsSaving() const override;
    QThreadPool* ScanPool() override;
    const WideLineEnds* WideEnds() const override;

private:
    Document& m_document;
};
