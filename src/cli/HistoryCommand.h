#pragma once

#include "model/DeploymentRecord.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class NativeStorageService;
class QIODevice;

// `velm history [--env ENV] [--json]`: the ledger's deployments, newest first, as a table for a
// person or as a JSON array (the ledger's own keys, without the logs) for a script.
class HistoryCommand
{
public:
    struct Options
    {
        std::optional<QString> environment; // lower case
        bool json = false;
    };

    static QString help();
    static std::variant<Options, QString> parse(const QStringList& arguments, bool* helpAsked);

    // Reads the ledger and prints it; the exit code.
    static QCoro::Task<int> run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err);

    // Brings `ledger` up to date with its file for `velm <command>` (history, status, which print
    // its deployments). False, with why on `err` (the JSON parse error and its offset, or the
    // member that is wrong), when the file cannot be read; when some deployment records of it
    // could not be read, `err` says how many are left out.
    static QCoro::Task<bool> readLedger(NativeStorageService& ledger, QString command, QIODevice& err);

    static QString table(const QList<DeploymentRecord>& records);
    static QByteArray json(const QList<DeploymentRecord>& records);
};
