/*
 * Implements `velm history`. parse turns the arguments into Options, and run first loads the
 * ledger through readLedger, then takes its deployments for the chosen environment and writes them
 * to `out`, either as an aligned text table or as an indented JSON array. readLedger is also
 * called by `velm status`, and it reports an unreadable file or skipped records on `err` under the
 * command's name. table and json only format the records they are given, so records must come from
 * a ledger that readLedger has loaded.
 */
#include "cli/HistoryCommand.h"

#include "cli/CommandParser.h"
#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "store/NativeStorageService.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Holds the two options, so that help and parse register exactly the same set through all().
struct Parser
{
    QCommandLineOption environment{QStringLiteral("env"), QStringLiteral("Only deployments to <env> (dev, uat, ...)."),
                                   QStringLiteral("env")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print a JSON array (the ledger's keys, no logs).")};

    QList<QCommandLineOption> all() const { return {environment, json}; }
};

QString shortCommit(const std::optional<QString>& hash)
{
    // The first seven characters of the hash, e.g. "0123456" from "0123456789abcdef". A record
    // without a hash shows "-", so the column never has an empty cell.
    return hash ? hash->left(7) : QStringLiteral("-");
}

} // namespace

QString HistoryCommand::help()
{
    // A throwaway parser with the same options as parse, so the option list in the help matches
    // what is accepted.
    QCommandLineParser parser;
    CommandParser::prepare(parser, Parser().all());
    return CommandParser::help(parser, QStringLiteral("Usage: velm history [--env ENV] [--json]"),
                               QStringLiteral("Prints the deployments of the local ledger, newest first.")) +
           QStringLiteral("\nExit codes: 0 printed, 1 the ledger could not be read, 2 usage error.\n");
}

std::variant<HistoryCommand::Options, QString> HistoryCommand::parse(const QStringList& arguments, bool* helpAsked)
{
    QCommandLineParser parser;
    const Parser p;
    CommandParser::prepare(parser, p.all());
    // A message returned here is passed up as the usage error; otherwise `helpAsked` says whether
    // --help was given.
    if (const std::optional<QString> error =
            CommandParser::parse(parser, QStringLiteral("history"), arguments, helpAsked))
        return *error;
    // With --help this empty string is not an error, so the caller must check `helpAsked` before
    // reading the variant.
    if (*helpAsked)
        return QString();
    Options options;
    if (parser.isSet(p.environment)) {
        // Lower-cased, so `--env UAT` and `--env uat` select the same deployments. An explicitly
        // empty value such as `--env=` is refused rather than read as "no filter".
        options.environment = parser.value(p.environment).toLower();
        if (options.environment->isEmpty())
            return QStringLiteral("--env needs an environment name.");
    }
    options.json = parser.isSet(p.json);
    return options;
}

QCoro::Task<int> HistoryCommand::run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err)
{
    // An unreadable ledger ends the run with 1 before anything is written to `out`.
    if (!co_await readLedger(ledger, QStringLiteral("history"), err))
        co_return ExitCode::Failure;
    // Without --env the environment is nullopt, and it is passed on as it is.
    const QList<DeploymentRecord> records = ledger.getDeployments(options.environment);
    // The JSON is already bytes; only the table is converted to UTF-8.
    out.write(options.json ? json(records) : table(records).toUtf8());
    co_return ExitCode::Success;
}

QCoro::Task<bool> HistoryCommand::readLedger(NativeStorageService& ledger, QString command, QIODevice& err)
{
    // load comes first, so that the undecodable state and skip count below describe the file as it
    // is now.
    co_await ledger.load();
    const QString file = ledger.storageFile();
    // The whole file failed. The reason, when there is one, follows a colon, e.g. "velm history:
    // the ledger F could not be read: R."
    if (ledger.isUndecodable()) {
        const QString reason = ledger.unreadableReason();
        err.write((QStringLiteral("velm ") + command + QStringLiteral(": the ledger ") + file +
                   QStringLiteral(" could not be read") +
                   (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + QStringLiteral(".\n"))
                      .toUtf8());
        co_return false;
    }
    // A partly readable file still returns true. One skipped record and several skipped records
    // get differently worded messages, and zero writes nothing.
    const qsizetype skipped = ledger.undecodedDeployments();
    if (skipped == 1)
        err.write((QStringLiteral("velm ") + command + QStringLiteral(": 1 deployment record of the ledger ") + file +
                   QStringLiteral(" could not be read and is left out; it is kept as it is.\n"))
                      .toUtf8());
    else if (skipped > 1)
        err.write((QStringLiteral("velm ") + command + QLatin1String(": ") + QString::number(skipped) +
                   QStringLiteral(" deployment records of the ledger ") + file +
                   QStringLiteral(" could not be read and are left out; they are kept as they are.\n"))
                      .toUtf8());
    co_return true;
}

QString HistoryCommand::table(const QList<DeploymentRecord>& records)
{
    QList<QStringList> rows;
    rows.reserve(records.size());
    for (const DeploymentRecord& r : records) {
        // Ten cells in the header's order. The environment is upper-cased, the build shows as e.g.
        // "#42" or "-", and the duration as e.g. "95s".
        rows << QStringList{QString::number(r.id),
                            r.createdAt,
                            r.environment.toUpper(),
                            r.status,
                            r.projectName,
                            r.gitRef,
                            shortCommit(r.commitHash),
                            r.jenkinsBuildNumber ? QStringLiteral("#") + QString::number(*r.jenkinsBuildNumber)
                                                 : QStringLiteral("-"),
                            QString::number(r.durationSeconds) + QLatin1Char('s'),
                            r.triggeredBy};
    }
    return TextTable::format({QStringLiteral("ID"), QStringLiteral("DATE"), QStringLiteral("ENV"),
                              QStringLiteral("STATUS"), QStringLiteral("PROJECT"), QStringLiteral("REF"),
                              QStringLiteral("COMMIT"), QStringLiteral("BUILD"), QStringLiteral("TIME"),
                              QStringLiteral("BY")},
                             rows);
}

QByteArray HistoryCommand::json(const QList<DeploymentRecord>& records)
{
    QJsonArray array;
    for (const DeploymentRecord& r : records) {
        QJsonObject object = r.toJson();
        // Each record's own JSON minus its logs member, so the array uses the ledger's keys.
        object.remove(QStringLiteral("logs"));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
