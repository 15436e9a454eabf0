#include "support/SourceTree.h"

// Only this file is compiled with the checkout's path (VELM_SOURCE_DIR): every other test
// object then has the same compiler command line in every clone, so a compiler cache shared by
// two clones of the same sources reuses them.
QString sourceTreePath(const QString& relative)
{
    return QStringLiteral(VELM_SOURCE_DIR "/") + relative;
}
