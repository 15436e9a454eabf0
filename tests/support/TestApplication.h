#pragma once
#include <memory>

class QApplication;

// Creates the application object of a test executable. A test folder that needs the
// program's own application class defines this function once; the default makes a plain
// QApplication.
std::unique_ptr<QApplication> createTestApplication(int& argc, char** argv);
