#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/OutlinePane.h"
#include "regex/RegexLibrary.h"

#include <QTimer>

int main(int argc, char** argv)
{
    // Before any thread compiles or matches a pattern.
    initializeRegexLibrary();
    int status = 0;
    {
        SuperApplication app(argc, argv);
        // Files open in editor views.
        EditorView::registerViewType();
        registerOutlinePane();
        // Start-up continues on the first turn of the event loop, with the application set up.
        QTimer::singleShot(0, &app, &SuperApplication::deferredStartup);
        app.applyStartupSettings();
        status = app.exec();
    }
    // The application and its documents' worker pools are gone: nothing matches any more.
    releaseRegexLibrary();
    return status;
}
