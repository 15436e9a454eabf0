#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/GrepView.h"
#include "editkit/SearchPane.h"
#include "editkit/OutlinePane.h"
#include "regex/RegexLibrary.h"
#include "terminal/SessionPane.h"
#include "terminal/SuperLoginSession.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWindow.h"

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
        // Find results open in result views; every kit window may show the search pane.
        GrepView::registerViewType();
        SearchPane::registerPaneType();
        // The outline of the current view, in a pane of editor kits.
        registerOutlinePane();
        // Terminal kits: sessions open in terminal views, saved ones are listed in a pane.
        TerminalWindow::registerKit();
        TerminalView::registerViewType();
        SuperLoginSession::registerLoginPage();
        registerSessionPane();
        // Start-up continues on the first turn of the event loop, with the application set up.
        QTimer::singleShot(0, &app, &SuperApplication::deferredStartup);
        app.applyStartupSettings();
        status = app.exec();
    }
    // The application and its documents' worker pools are gone: nothing matches any more.
    releaseRegexLibrary();
    return status;
}
