#pragma once
// A document over a text in the default encoding, and its whole text back.

#include "document/Document.h"
#include "regex/RegexLibrary.h"

#include <memory>
#include <string>

inline std::shared_ptr<Document> plainDocument(const std::string& text)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    document->InsertString(0, text);
    return document;
}

inline std::string plainText(const Document& document) { return document.GetTextRange(0, -1); }
