#pragma once

#include "model/DeploymentRecord.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

class NativeStorageService;
class QIODevice;

// `velm status [--json]`: what is deployed where, from the ledger, as the History screen's
// Environments table shows it (EnvironmentMatrix): one row per project and one column per
// environment seen, each cell its last successful deployment there and the newer attempt that
// did not succeed, if any. The JSON form has one object per project and environment.
class StatusCommand
{
public:
    struct Options
    {
        bool json = false;
    };

    static QString help();
    static std::variant<Options, QString> parse(const QStringList& arguments, bool* helpAsked);

    // Reads the ledger and prints the table; the exit code.
    static QCoro::Task<int> run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err);

    // `records` newest first, as the ledger keeps them; ages count to `now`.
    static QString table(const QList<DeploymentRecord>& records, const QDateTime& now);
    static QByteArray json(const QList<DeploymentRecord>& records);
};
