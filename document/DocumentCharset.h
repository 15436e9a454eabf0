#pragma once
// The encoding, codec and combining-mark table of a document's text (placeholder until the character work lands).



class DocumentCharset
{
public:
    DocumentCharset() = default;
    ~DocumentCharset() = default;
    DocumentCharset(const DocumentCharset&) = delete;
    DocumentCharset& operator=(const DocumentCharset&) = delete;

};
