/*
 * Implements `velm status`. run reads the ledger through HistoryCommand::readLedger. Unless
 * --local is given, it then waits for pending secrets, loads the team view for the jobs named by
 * the presets and the ledger, and asks teamUnavailable whether that view can be shown. The
 * resulting note picks the output: with a note, the ledger's matrix (table or localJson) follows
 * it; without one, the team matrix (teamTable or teamJson) is printed. The formatters are static
 * and share a single `now`, so every age in one output counts to the same instant. In run, only an
 * unreadable ledger gives a nonzero exit code.
 */
#include "cli/StatusCommand.h"

#include "cli/CommandParser.h"
#include "cli/ExitCode.h"
#include "cli/HistoryCommand.h"
#include "cli/TextTable.h"
#include "connectors/HttpClient.h"
#include "model/CommitHash.h"
#include "model/EnvironmentMatrix.h"
#include "model/TeamDeploymentText.h"
#include "pipeline/TeamMatrix.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QCoroSignal>

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Registered through all() by both help and parse.
struct Parser
{
    QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("Print a JSON object: \"team\", one object per Jenkins job (project, job, error, "
                       "environments: environment, deployed and newer_attempt builds or null, agreement with the "
                       "ledger), and \"local\", one object per project and environment of the ledger "
                       "(last_success, a ledger record without logs, or null, and newer_attempt, or null); "
                       "\"note\" when the team view could not be read.")};
    QCommandLineOption local{QStringLiteral("local"),
                             QStringLiteral("Only this machine's deployments, from the ledger; Jenkins is not asked.")};

    QList<QCommandLineOption> all() const { return {json, local}; }
};

// One Jenkins run as JSON, or null when there is none. started_at is an ISO date with
// milliseconds, or null when the time is invalid.
QJsonValue runJson(const std::optional<TeamDeployment::Run>& run)
{
    if (!run)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("build"), run->buildNumber},
                       {QStringLiteral("state"), run->state},
                       {QStringLiteral("ref"), run->ref},
                       {QStringLiteral("commit"), run->commit},
                       {QStringLiteral("started_by"), run->startedBy},
                       {QStringLiteral("started_at"), run->startedAt.isValid()
                                                          ? QJsonValue(run->startedAt.toString(Qt::ISODateWithMs))
                                                          : QJsonValue(QJsonValue::Null)}};
}

// Neither breaks out to the shared fallback, so it and any value the switch does not name both
// read "neither".
QString agreementName(TeamDeploymentText::Agreement agreement)
{
    switch (agreement) {
    case TeamDeploymentText::Agreement::Agree: return QStringLiteral("agree");
    case TeamDeploymentText::Agreement::Disagree: return QStringLiteral("disagree");
    case TeamDeploymentText::Agreement::TeamOnly: return QStringLiteral("team_only");
    case TeamDeploymentText::Agreement::LocalOnly: return QStringLiteral("local_only");
    case TeamDeploymentText::Agreement::Neither: break;
    }
    return QStringLiteral("neither");
}

// These kinds mean Jenkins itself could not be used: no credentials, a bad URL, a timeout, a
// transport failure or a redirect. Every other kind returns false, so teamUnavailable counts that
// job's read as having reached Jenkins.
bool unreachable(const ServiceError& error)
{
    switch (error.kind) {
    case ServiceError::Kind::NoCredentials:
    case ServiceError::Kind::InvalidUrl:
    case ServiceError::Kind::Timeout:
    case ServiceError::Kind::Transport:
    case ServiceError::Kind::Redirect: return true;
    default: return false;
    }
}

// A ledger record's JSON without its logs, the same shape that `velm history --json` prints.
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
    // Built from a throwaway parser with the same options as parse, followed by this command's own
    // short exit-code line.
    return CommandParser::help(
               parser, QStringLiteral("Usage: velm status [--local] [--json]"),
               QStringLiteral("Prints what is deployed where for the whole team, read from the recent builds of the "
                              "Jenkins jobs of the presets and the local ledger: one row per job and one column per "
                              "environment, each cell the last successful build there and any newer attempt that "
                              "did not succeed, then every environment where Jenkins and this machine's ledger "
                              "disagree. Without Jenkins (not set up or not reachable) it prints the local view "
                              "with a note. --local prints the local ledger's view only, as the History screen's "
                              "Environments table.")) +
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
    // With --help the empty string is not an error; callers check `helpAsked` first.
    if (*helpAsked)
        return QString();
    // Aggregate order follows Options: json, then local.
    return Options{parser.isSet(p.json), parser.isSet(p.local)};
}

QCoro::Task<int> StatusCommand::run(Options options, NativeStorageService& ledger, QIODevice& out, QIODevice& err)
{
    // Delegates to the overload that takes the settings and team view as parameters, passing the
    // shared instances.
    co_return co_await run(options, ledger, SettingsStore::shared(), TeamView::shared(), out, err);
}

QCoro::Task<int> StatusCommand::run(Options options, NativeStorageService& ledger, SettingsStore& settings,
                                    TeamView& team, QIODevice& out, QIODevice& err)
{
    // The same ledger check and error messages as history, reported under the name "status".
    if (!co_await HistoryCommand::readLedger(ledger, QStringLiteral("status"), err))
        co_return ExitCode::Failure;
    // Every environment, unfiltered, since the matrices need all of them.
    const QList<DeploymentRecord> records = ledger.getDeployments();

    std::optional<QString> note;
    QList<TeamView::JobState> states;
    if (!options.local) {
        // Waits for the secrets to finish loading, so the credentials check below reads the loaded
        // token.
        if (settings.secretsPending())
            co_await qCoro(&settings, &SettingsStore::secretsLoaded);
        // Configured means a non-blank base URL and credentials that HttpClient accepts. Otherwise
        // Jenkins is not contacted and `states` stays empty.
        const bool configured = !settings.jenkinsBaseUrl().trimmed().isEmpty() &&
                                HttpClient::hasCredentials(settings.jenkinsUser(), settings.jenkinsApiToken());
        if (configured) {
            // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
            QList<TeamView::JobKey> jobs = TeamView::jobsOf(settings.presets(), records);
            // Waits for the team view to load these jobs; `states` then takes what the view holds.
            co_await team.load(std::move(jobs));
            states = team.jobs();
        }
        // Called even when Jenkins is not configured, so that case always gets its note.
        note = teamUnavailable(configured, states);
    }
    // Read once, so every age in the output, table or JSON, counts to the same instant.
    const QDateTime now = Platform::currentDateTimeUtc();

    if (options.json) {
        QJsonObject object;
        // With a note, "team" is an empty array, not the partial states; with --local the key is
        // left out altogether.
        if (!options.local)
            object.insert(QStringLiteral("team"), note ? QJsonArray() : teamJson(states, records, now));
        if (note)
            object.insert(QStringLiteral("note"), *note);
        object.insert(QStringLiteral("local"), localJson(records));
        out.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    } else if (options.local || note) {
        if (note)
            out.write((QStringLiteral("Note: ") + *note + QLatin1Char('\n')).toUtf8());
        out.write(table(records, now).toUtf8());
    } else {
        out.write(teamTable(states, records, now).toUtf8());
    }
    // Still 0 when Jenkins was unreachable; the note says so instead.
    co_return ExitCode::Success;
}

std::optional<QString> StatusCommand::teamUnavailable(bool jenkinsConfigured, const QList<TeamView::JobState>& team)
{
    // Appended to every note, so each one ends by saying the view is local.
    const QString local = QStringLiteral("; showing this machine's deployments only.");
    if (!jenkinsConfigured)
        return QStringLiteral("Jenkins is not set up") + local;
    // Configured, but there is no job to read: `team` is empty.
    if (team.isEmpty())
        return QStringLiteral("no preset or deployment record names a Jenkins job") + local;
    // A single job whose error kind is not listed in unreachable is enough to show the team view.
    for (const TeamView::JobState& state : team) {
        if (!unreachable(state.error))
            return std::nullopt;
    }
    // Every job was unreachable. The first job's error text stands for all of them, e.g. "Jenkins
    // could not be reached (T); showing this machine's deployments only."
    return QStringLiteral("Jenkins could not be reached (") + team.first().error.text + QLatin1Char(')') + local;
}

QString StatusCommand::table(const QList<DeploymentRecord>& records, const QDateTime& now)
{
    // The matrix cells hold indexes into `records`, so the same list is passed again to turn each
    // cell into text.
    const EnvironmentMatrix matrix = EnvironmentMatrix::build(records);
    QList<QStringList> rows;
    rows.reserve(matrix.rows().size());
    for (const EnvironmentMatrix::Row& row : matrix.rows()) {
        QStringList line{row.projectName};
        for (const EnvironmentMatrix::Cell& cell : row.cells) {
            const QString text = EnvironmentMatrix::cellText(records, cell, now);
            // A cell with no text prints "-".
            line << (text.isEmpty() ? QStringLiteral("-") : text);
        }
        rows << line;
    }
    return TextTable::format(QStringList{QStringLiteral("PROJECT")} + matrix.environments(), rows);
}

QJsonArray StatusCommand::localJson(const QList<DeploymentRecord>& records)
{
    const EnvironmentMatrix matrix = EnvironmentMatrix::build(records);
    QJsonArray array;
    for (const EnvironmentMatrix::Row& row : matrix.rows()) {
        // The column index pairs each cell with its environment's name.
        for (qsizetype column = 0; column < row.cells.size(); ++column) {
            const EnvironmentMatrix::Cell& cell = row.cells.at(column);
            // The project was never deployed to this environment, so no object is added.
            if (cell.isEmpty())
                continue;
            QJsonObject object{{QStringLiteral("project"), row.projectName},
                               {QStringLiteral("environment"), matrix.environments().at(column)},
                               {QStringLiteral("last_success"), QJsonValue::Null},
                               {QStringLiteral("newer_attempt"), QJsonValue::Null}};
            // A negative lastSuccess means no successful record, and the key stays null. Otherwise
            // the index picks the record.
            if (cell.lastSuccess >= 0)
                object.insert(QStringLiteral("last_success"), withoutLogs(records.at(cell.lastSuccess)));
            // The newer attempt is the record at cell.latest, used only when the cell reports one.
            if (cell.hasNewerAttempt())
                object.insert(QStringLiteral("newer_attempt"), withoutLogs(records.at(cell.latest)));
            array.append(object);
        }
    }
    return array;
}

QString StatusCommand::teamTable(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                                 const QDateTime& now)
{
    const TeamMatrix matrix = TeamMatrix::build(team, records, now);
    QList<QStringList> rows;
    QStringList notes;
    for (const TeamMatrix::Row& row : matrix.rows()) {
        QStringList line{row.project};
        // A row's problem text goes right after the project name.
        if (!row.problem.isEmpty())
            line << row.problem;
        for (qsizetype column = 0; column < row.cells.size(); ++column) {
            const TeamMatrix::Cell& cell = row.cells.at(column);
            line << cell.text;
            // Each non-empty agreement becomes a note line prefixed with the project, e.g. "api:
            // <agreement>".
            if (!cell.agreement.isEmpty())
                notes << row.project + QStringLiteral(": ") + cell.agreement;
        }
        // Pads short rows with empty cells, so each has one cell for PROJECT plus one per
        // environment, as many as the header.
        while (line.size() < matrix.environments().size() + 1)
            line << QString();
        rows << line;
    }
    QString text = TextTable::format(QStringList{QStringLiteral("PROJECT")} + matrix.environments(), rows);
    // The notes follow the table after a blank line, each on its own line.
    if (!notes.isEmpty())
        text += QLatin1Char('\n') + notes.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

QJsonArray StatusCommand::teamJson(const QList<TeamView::JobState>& team, const QList<DeploymentRecord>& records,
                                   const QDateTime& now)
{
    QJsonArray array;
    for (const TeamView::JobState& state : team) {
        // "error" is null unless the job's read failed.
        QJsonObject object{
            {QStringLiteral("project"), state.key.projectName},
            {QStringLiteral("job"), state.key.jobPath},
            {QStringLiteral("error"), state.failed() ? QJsonValue(state.error.text) : QJsonValue(QJsonValue::Null)}};
        QJsonArray environments;
        // A job without read data keeps an empty environments array, and
        // builds_without_environment is left out.
        if (state.job) {
            object.insert(QStringLiteral("builds_without_environment"), state.job->buildsWithoutEnvironment);
            for (const TeamDeployment& deployment : state.job->environments) {
                // Upper-cased, and this form is used both for the ledger lookup and in the
                // agreement text.
                const QString name = deployment.environment.toUpper();
                // This machine's last successful deployment of the job to that environment. It is
                // compared with Jenkins' deployed build to get "agreement" and "agreement_text".
                const std::optional<DeploymentRecord> local =
                    TeamMatrix::lastLocalSuccess(records, state.key.jobPath, name);
                environments.append(QJsonObject{
                    {QStringLiteral("environment"), name},
                    {QStringLiteral("deployed"), runJson(deployment.deployed)},
                    {QStringLiteral("newer_attempt"), runJson(deployment.newerAttempt)},
                    {QStringLiteral("agreement"),
                     agreementName(TeamDeploymentText::compare(state.key.jobPath, deployment.deployed, local))},
                    {QStringLiteral("agreement_text"),
                     TeamDeploymentText::agreementText(name, state.key.jobPath, deployment.deployed, local, now)}});
            }
        }
        object.insert(QStringLiteral("environments"), environments);
        array.append(object);
    }
    return array;
}
