// The core tests' main(): one QApplication for the whole program, on the offscreen platform unless told otherwise,
// destroyed before the program's static objects.
#include <gtest/gtest.h>

#include <QApplication>

// Qt 5's offscreen platform never frees its screen objects, and fontconfig keeps the patterns of the fonts it
// matched (rich text looks fonts up this way) until the process ends; leak checks of sanitizer builds skip them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
