#pragma once

#include "model/DeploymentRecord.h"
#include "pipeline/TeamView.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class NativeStorageService;
class QIODevice;
class SettingsStore;

// `velm status [--local] [--json]`: what is deployed where.
//
// By default for the whole team, read from Jenkins (TeamView): one row per deployment job (each
// preset's, then each other job of the ledger), one column per environment, each cell the
// job's last successful build there and the newer attempt that did not succeed, if any; a job
// that could not be read says why in its row. Below the table, every environment where Jenkins
// and this machine's ledger disagree. Without Jenkins settings, or when Jenkins cannot be
// reached, the ledger's view follows a note line, and the exit code stays 0.
//
// --local: the ledger's view alone, as the History screen's Environments table shows it
// (EnvironmentMatrix). --json: {"team": [...], "local": [...]} (with --local only "local"), and
// "note" when the team view could not be read.
class StatusCommand
{
public:
    struct Options
    {
        bool json = false;
        bool local = false;
    };

    static QString help();
    static std::variant<Options, QString> parse(const QStringList& arguments, bool* helpAsked);

    // Reads the ledger (and, unless --local, the team view) and prints; the exit code.
    static QCoro::Task<int> run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err);
    static QCoro::Task<int> run(Options options, NativeStorageService& ledger, SettingsStore& settings, TeamView& team,
                                QIODevice& out, QIODevice& err);

    // Why the team view is not shown: Jenkins is not set up, no job to read, or every read failed
    // to reach it; nothing when it is shown.
    static std::optional<QString> teamUnavailable(bool jenkinsConfigured, const QList<TeamView::JobState>& team);

    // `records` newest first, as the ledger keeps them; ages count to `now`.
    static QString table(const QList<DeploymentRecord>& records, const QDateTime& now);
    static QJsonArray localJson(const QList<DeploymentRecord>& records);
    // The team's table, then one line for each environment where it and the ledger disagree.
    static QString teamTable(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                             const QDateTime& now);
    static QJsonArray teamJson(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                               const QDateTime& now);
};
