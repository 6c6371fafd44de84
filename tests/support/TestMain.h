#pragma once

#include <QGuiApplication>
#include <QObject>
#include <QtTest>

namespace Korvane::Testing {

// Installs a handler that reports, and counts, any Qt message of warning level or above raised
// outside QtTest's own handling (before or after the test functions run).
void InstallStrictMessageHandler();

// Runs the test object; fails when a warning was seen outside the test functions.
int Run(QObject *testObject, int argc, char **argv);

} // namespace Korvane::Testing

// A test executable's main(): a QGuiApplication on the offscreen platform, strict about warnings.
#define KORVANE_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        Korvane::Testing::InstallStrictMessageHandler();                                                               \
        QGuiApplication application(argc, argv);                                                                       \
        TestClass test;                                                                                                \
        return Korvane::Testing::Run(&test, argc, argv);                                                               \
    }
