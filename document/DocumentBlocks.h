#pragma once
// The document's stored text blocks as the block regex search reads them.

#include "regex/BlockRegexSearch.h"

class Document;

class DocumentBlocks final : public TextBlocks
{
public:
    explicit DocumentBlocks(const Document& document) : m_document(document) {}
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override;

private:
    const Document& m_document;
};
