#pragma once

#include "TestSupport.h"
#include "ui/ListContent.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Screen tests fail on any Qt warning but those the offscreen platform gives for what it cannot
// do: size hints of every top-level window, raising and grabbing for a popup menu. Call it from
// init(): the setting lasts one test function.
inline void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(
        "^(?!This plugin does not support (propagateSizeHints\\(\\)|raise\\(\\)|grabbing the (keyboard|mouse))$)")));
}

// A screen state's notice as one line, to compare with how it should start: "none", "info: …"
// or "warning: …".
inline QString describeNotice(const std::optional<ScreenNotice>& notice)
{
    if (!notice)
        return QStringLiteral("none");
    return (notice->error ? QStringLiteral("warning: ") : QStringLiteral("info: ")) + notice->text;
}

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
