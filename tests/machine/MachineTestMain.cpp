// Test main of the machine bus tests: a Qt core application, as in the program, and
// GoogleTest. Log lines are kept for the tests instead of going to the console.
#include "MachineTestLog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    MachineTestLog::install();
    return RUN_ALL_TESTS();
}
