#include "editkit/SchemeDetection.h"

std::vector<SchemeMatchers> schemeCatalogue()
{
    // The editor kit's configuration owns the catalogue; until it is reachable from here no
    // scheme is known, and detection falls back to the file's content for its codec.
    return {};
}
