#pragma once
// Clears a document's read-only flag for the life of a scope and restores what it was on every
// way out, so that a failure in between never leaves a terminal document writable.

#include "document/Document.h"

class ReadOnlyLift
{
public:
    explicit ReadOnlyLift(Document& document) : m_document(document), m_was(document.IsReadOnly())
    {
        m_document.SetReadOnly(false);
    }
    ~ReadOnlyLift() { m_document.SetReadOnly(m_was); }
    ReadOnlyLift(const ReadOnlyLift&) = delete;
    ReadOnlyLift& operator=(const ReadOnlyLift&) = delete;

private:
    Document& m_document;
    bool m_was;
};
