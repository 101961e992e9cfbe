#pragma once

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The preferences store lives under the home directory even in test mode (~/.qttest): a browser
// test gives itself a home of its own before Qt reads it, so starring never reaches the real
// one.
#define BROWSER_TEST_MAIN(TestClass, ApplicationClass)                                                                 \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir home;                                                                                            \
        qputenv("HOME", QFile::encodeName(home.path()));                                                               \
        ApplicationClass app(argc, argv);                                                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
