#pragma once
// 64-bit attribute values over a document's text (placeholder until the attributes land).



class AttributeRuns
{
public:
    AttributeRuns() = default;
    ~AttributeRuns() = default;
    AttributeRuns(const AttributeRuns&) = delete;
    AttributeRuns& operator=(const AttributeRuns&) = delete;

};
