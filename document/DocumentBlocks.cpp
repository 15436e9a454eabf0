/*
 * Passes the block search's reads straight to the document's text buffer.
 */
#include "document/DocumentBlocks.h"

#include "document/Document.h"

const char* DocumentBlocks::BlockAt(int64_t pos, int64_t& start, int64_t& end)
{
    return m_document.BufferBlockAt(pos, &start, &end);
}
