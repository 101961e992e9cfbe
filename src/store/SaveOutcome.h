#pragma once

#include <QString>

// The outcome of writing a file: empty `error` when everything was written, otherwise a reason a
// person can act on ("Permission denied writing /home/ana/.korvane/config.json").
struct SaveOutcome
{
    QString error;

    bool ok() const { return error.isEmpty(); }
};
