#pragma once

#include <QString>
#include <QUuid>

#include <functional>

// One row of the command palette: a fresh id per constructed action.
struct PaletteAction
{
    QUuid id = QUuid::createUuid();
    QString title;
    QString subtitle;
    QString icon;
    std::function<void()> action;
};
