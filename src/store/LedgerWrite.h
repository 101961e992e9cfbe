#pragma once

#include <QString>

#include <optional>

// The outcome of a ledger record operation. With a record and no error the record is in the
// file; without a record nothing was written and `error` says why.
template <typename T> struct LedgerWrite
{
    std::optional<T> record;
    QString error;

    bool ok() const { return record && error.isEmpty(); }
};
