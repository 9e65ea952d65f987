// The main of the core's tests: plain logic, with no GUI application and no widget library.

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const QTemporaryDir state;
    PrepareTestEnvironment(state);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
