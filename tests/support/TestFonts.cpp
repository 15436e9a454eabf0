/*
 * Registers four font files with Qt and then maps the generic names to that family; the result
 * tells whether every file loaded.
 */
#include "support/TestFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <cstdio>

bool pinTestFonts()
{
    static const char* const files[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                                        "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"};
    bool complete = true;
    for (const char* file : files) {
        const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file);
        // A negative id means the file was not loaded; the loop goes on, so one run reports each
        // missing file.
        if (QFontDatabase::addApplicationFont(path) < 0) {
            std::fprintf(stderr, "test fonts: cannot load %s (run scripts/install-deps)\n", qPrintable(path));
            complete = false;
        }
    }
    const QString pinned = QLatin1String(PinnedMonospaceFamily);
    for (const char* name : {"Consolas", "monospace", "Monospace"})
        QFont::insertSubstitution(QLatin1String(name), pinned);
    return complete;
}
