// The main of tests that show real widgets: a QApplication on the offscreen
// platform unless the environment names another.
// Build: add ${PROJECT_SOURCE_DIR}/tests/support/widgets_test_main.cpp to
// SOURCES and pass NO_MAIN.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
