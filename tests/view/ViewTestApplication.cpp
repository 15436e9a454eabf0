// The view tests measure and paint text: fonts are sized at 96 DPI whatever the machine says.
#include "support/TestApplication.h"

#include <QApplication>

std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    return std::make_unique<QApplication>(argc, argv);
}
