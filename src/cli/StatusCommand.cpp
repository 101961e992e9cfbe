#include "cli/StatusCommand.h"

#include "cli/CommandParser.h"
#include "cli/ExitCode.h"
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
                               QStringLiteral("Prints what is deployed where: for every project and environment of "
                                              "the local ledger, its last successful deployment and any newer "
                                              "attempt that did not succeed.")) +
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
    if (!co_await CommandParser::readLedger(ledger, QStringLiteral("status"), err))
        co_return ExitCode::Failure;
    const QList<DeploymentRecord> records = ledger.getDeployments();
    out.write(options.json ? json(records) : table(records, Platform::currentDateTimeUtc()).toUtf8());
    co_return ExitCode::Success;
}

QString StatusCommand::table(const QList<DeploymentRecord>& records, const QDateTime& now)
{
    const EnvironmentMatrix matrix = EnvironmentMatrix::build(records);
    QList<QStringList> rows;
    for (const EnvironmentMatrix::Row& row : matrix.rows()) {
        for (qsizetype column = 0; column < row.cells.size(); ++column) {
            const EnvironmentMatrix::Cell& cell = row.cells.at(column);
            if (cell.isEmpty())
                continue;
            QStringList line{row.projectName, matrix.environments().at(column)};
            if (cell.lastSuccess >= 0) {
                const DeploymentRecord& r = records.at(cell.lastSuccess);
                line << r.gitRef << (r.commitHash ? r.commitHash->left(7) : QStringLiteral("-"))
                     << (r.jenkinsBuildNumber ? QStringLiteral("#") + QString::number(*r.jenkinsBuildNumber)
                                              : QStringLiteral("-"))
                     << EnvironmentMatrix::ageText(r.createdAt, now) << r.triggeredBy
                     << QStringLiteral("#") + QString::number(r.id);
            } else {
                line << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-")
                     << QStringLiteral("-") << QStringLiteral("-");
            }
            QString note;
            if (cell.lastSuccess < 0)
                note = QStringLiteral("No successful deployment");
            if (cell.hasNewerAttempt()) {
                const DeploymentRecord& attempt = records.at(cell.latest);
                note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("Newer attempt ") +
                        attempt.status + QStringLiteral(" (#") + QString::number(attempt.id) + QStringLiteral(", ") +
                        EnvironmentMatrix::ageText(attempt.createdAt, now) + QLatin1Char(')');
            }
            rows << (line << note);
        }
    }
    return TextTable::format({QStringLiteral("PROJECT"), QStringLiteral("ENV"), QStringLiteral("REF"),
                              QStringLiteral("COMMIT"), QStringLiteral("BUILD"), QStringLiteral("DEPLOYED"),
                              QStringLiteral("BY"), QStringLiteral("RECORD"), QStringLiteral("NOTE")},
                             rows);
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
