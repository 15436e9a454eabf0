#pragma once
// Named highlight layers of a document (placeholder until the layers land).



class HighlightLayers
{
public:
    HighlightLayers() = default;
    ~HighlightLayers() = default;
    HighlightLayers(const HighlightLayers&) = delete;
    HighlightLayers& operator=(const HighlightLayers&) = delete;

};
