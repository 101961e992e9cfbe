#pragma once

#include <QRegularExpression>
#include <QTest>

// Fails the running test function on any Qt warning except the offscreen platform's notes that
// it lacks a window-system feature (size hints, raising a window, grabbing the keyboard), which it
// prints for every window a widget test shows. Call from init(): Qt Test forgets the pattern when
// each test function ends.
inline void failOnUnexpectedWarnings()
{
    static const QRegularExpression unexpected(QStringLiteral(
        R"(^(?!This plugin does not support (propagateSizeHints\(\)|raise\(\)|grabbing the keyboard)$))"));
    QTest::failOnWarning(unexpected);
}
