#include "cli/StatusCommand.h"

#include "cli/CommandParser.h"
#include "cli/ExitCode.h"
#include "cli/HistoryCommand.h"
#include "cli/TextTable.h"
#include "model/EnvironmentMatrix.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Parser
{
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print a JSON array: project, environment, last_success (a ledger record "
                                           "without logs, or null) and newer_attempt (or null).")};

    QList<QCommandLineOption> all() const { return {json}; }
};

QJsonObject withoutLogs(const DeploymentRecord& record)
{
    QJsonObject object = record.toJson();
    object.remove(QStringLiteral("logs"));
    return object;
}

} // namespace

QString StatusCommand::help()
{
    QCommandLineParser parser;
    CommandParser::prepare(parser, Parser().all());
    return CommandParser::help(parser, QStringLiteral("Usage: velm status [--json]"),
                               QStringLiteral("Prints what is deployed where, as the History screen's Environments "
                                              "table: one row per project of the local ledger and one column per "
                                              "environment, each cell the last successful deployment there and any "
                                              "newer attempt that did not succeed (--json: one object per project "
                                              "and environment).")) +
           QStringLiteral("\nExit codes: 0 printed, 1 the ledger could not be read, 2 usage error.\n");
}

std::variant<StatusCommand::Options, QString> StatusCommand::parse(const QStringList& arguments, bool* helpAsked)
{
    QCommandLineParser parser;
    const Parser p;
    CommandParser::prepare(parser, p.all());
    if (const std::optional<QString> error =
            CommandParser::parse(parser, QStringLiteral("status"), arguments, helpAsked))
        return *error;
    if (*helpAsked)
        return QString();
    return Options{parser.isSet(p.json)};
}

QCoro::Task<int> StatusCommand::run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err)
{
    if (!co_await HistoryCommand::readLedger(ledger, QStringLiteral("status"), err))
        co_return ExitCode::Failure;
    const QList<DeploymentRecord> records = ledger.getDeployments();
    out.write(options.json ? json(records) : table(records, Platform::currentDateTimeUtc()).toUtf8());
    co_return ExitCode::Success;
}

QString StatusCommand::table(const QList<DeploymentRecord>& records, const QDateTime& now)
{
    const EnvironmentMatrix matrix = EnvironmentMatrix::build(records);
    QList<QStringList> rows;
    rows.reserve(matrix.rows().size());
    for (const EnvironmentMatrix::Row& row : matrix.rows()) {
        QStringList line{row.projectName};
        for (const EnvironmentMatrix::Cell& cell : row.cells) {
            const QString text = EnvironmentMatrix::cellText(records, cell, now);
            line << (text.isEmpty() ? QStringLiteral("-") : text);
        }
        rows << line;
    }
    return TextTable::format(QStringList{QStringLiteral("PROJECT")} + matrix.environments(), rows);
}

QByteArray StatusCommand::json(const QList<DeploymentRecord>& records)
{
    const EnvironmentMatrix matrix = EnvironmentMatrix::build(records);
    QJsonArray array;
    for (const EnvironmentMatrix::Row& row : matrix.rows()) {
        for (qsizetype column = 0; column < row.cells.size(); ++column) {
            const EnvironmentMatrix::Cell& cell = row.cells.at(column);
            if (cell.isEmpty())
                continue;
            QJsonObject object{{QStringLiteral("project"), row.projectName},
                               {QStringLiteral("environment"), matrix.environments().at(column)},
                               {QStringLiteral("last_success"), QJsonValue::Null},
                               {QStringLiteral("newer_attempt"), QJsonValue::Null}};
            if (cell.lastSuccess >= 0)
                object.insert(QStringLiteral("last_success"), withoutLogs(records.at(cell.lastSuccess)));
            if (cell.hasNewerAttempt())
                object.insert(QStringLiteral("newer_attempt"), withoutLogs(records.at(cell.latest)));
            array.append(object);
        }
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
