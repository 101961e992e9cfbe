#pragma once

#include <QString>

// Something the stores did with the operator's files that the operator should hear about.
struct StoreNotice
{
    enum class Kind {
        // A file that could not be decoded was kept under another name: `subject` is its own
        // path, `detail` the path it is kept under.
        FileSetAside,
        // A save did not reach the disk: `subject` is what was being saved ("settings",
        // "deployment record"), `detail` the reason.
        SaveFailed,
    };

    Kind kind = Kind::SaveFailed;
    QString subject;
    QString detail;

    bool operator==(const StoreNotice&) const = default;
};
