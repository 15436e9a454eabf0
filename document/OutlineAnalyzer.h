#pragma once
// Placeholder: the queries of this analyzer land with the document's styles and languages.

#include "document/DocumentAnalyzer.h"

class OutlineAnalyzer : public DocumentAnalyzer
{
};
