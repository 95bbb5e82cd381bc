// The main of tests that need a Qt application object on the main thread, as
// the program has: for the dialog's event loop and the port threads' loops.
// Build: add ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp to SOURCES
// and pass NO_MAIN.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
