/*
 * Turns the arguments of `velm deploy` into DeployOptions and those into a DeploymentRequest.
 * parse checks each option and their combinations without touching the settings. request runs
 * later, once the saved presets and operator name are known; it takes the target from a preset or
 * from --repo and --job, then lets --ref, --commit, --jira and --health override it. help builds
 * its text from the same option list that parse uses.
 */
#include "cli/DeployOptions.h"

#include "cli/CommandParser.h"
#include "cli/CredentialOverrides.h"
#include "cli/ExitCode.h"
#include "model/ProjectPreset.h"
#include "pipeline/HealthProbe.h"

#include <QCommandLineParser>

namespace {

// Holds each option once, so parse and help share names, descriptions and value names; each call
// makes its own instance.
struct Options
{
    QCommandLineOption preset{QStringLiteral("preset"), QStringLiteral("Deploy the preset named <name>."),
                              QStringLiteral("name")};
    QCommandLineOption repo{QStringLiteral("repo"), QStringLiteral("Bitbucket repository <slug> (workspace/name)."),
                            QStringLiteral("slug")};
    QCommandLineOption job{QStringLiteral("job"), QStringLiteral("Jenkins job <path> (folder/job)."),
                           QStringLiteral("path")};
    QCommandLineOption ref{QStringLiteral("ref"), QStringLiteral("Branch, tag or commit to deploy."),
                           QStringLiteral("ref")};
    QCommandLineOption commit{QStringLiteral("commit"),
                              QStringLiteral("Commit for the statuses (default: the ref, resolved)."),
                              QStringLiteral("hash")};
    QCommandLineOption jira{QStringLiteral("jira"), QStringLiteral("Jira issue to move and comment on."),
                            QStringLiteral("key")};
    QCommandLineOption health{QStringLiteral("health"),
                              QStringLiteral("Service health address to probe: a full http:// or https:// URL."),
                              QStringLiteral("url")};
    // The fourth argument is the default, so parser.value gives "dev" when --env is absent.
    QCommandLineOption environment{QStringLiteral("env"), QStringLiteral("Environment: dev (default) or uat."),
                                   QStringLiteral("env"), QStringLiteral("dev")};
    // --wait is accepted, but parse reads nothing from it.
    QCommandLineOption wait{QStringLiteral("wait"),
                            QStringLiteral("Follow the run to its end (always done; accepted for scripts).")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print one JSON object at the end (outcome, build_number, record_id, "
                                           "duration_seconds, reason, exit_code); the run's lines go to standard "
                                           "error.")};
    QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("Print no run lines.")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Deploy against the built-in emulated services, with throw-away data.")};
    QCommandLineOption dataset{QStringLiteral("dataset"), QStringLiteral("The demo's data set: seeded or scale."),
                               QStringLiteral("name")};

    // The order here is the order of the help listing; prepare adds -h/--help after these.
    QList<QCommandLineOption> all() const
    {
        return {preset, repo, job, ref, commit, jira, health, environment, wait, json, quiet, demo, dataset};
    }
};

} // namespace

QString DeployOptions::help()
{
    QCommandLineParser parser;
    CommandParser::prepare(parser, Options().all());
    // The exit code table and the environment variables follow the option list, each joined on
    // with a newline.
    return CommandParser::help(
               parser,
               QStringLiteral("Usage: velm deploy [--preset NAME | --repo SLUG --job PATH --ref REF] [--commit HASH] "
                              "[--jira KEY] [--health URL] [--env dev|uat] [--demo] [--json] [--quiet]"),
               QStringLiteral("Runs the one-click deployment from a terminal, exactly as the window runs it, and "
                              "follows it to its end: commit statuses, Jira transition and comments, the Jenkins "
                              "build, the health check and the ledger record. With no target, the first preset.")) +
           QLatin1Char('\n') + ExitCode::table() + QLatin1Char('\n') + CredentialOverrides::help();
}

std::variant<DeployOptions, QString> DeployOptions::parse(const QStringList& arguments, bool* helpAsked)
{
    QCommandLineParser parser;
    const Options o;
    CommandParser::prepare(parser, o.all());
    if (const std::optional<QString> error =
            CommandParser::parse(parser, QStringLiteral("deploy"), arguments, helpAsked))
        return *error;
    // With -h the options are not checked; runDeploy looks at helpAsked before the returned
    // string.
    if (*helpAsked)
        return QString();

    DeployOptions options;
    options.preset = parser.value(o.preset);
    options.repo = parser.value(o.repo);
    options.job = parser.value(o.job);
    options.ref = parser.value(o.ref);
    options.commit = parser.value(o.commit);
    options.jira = parser.value(o.jira);
    options.health = parser.value(o.health);
    // Lowercased, so --env UAT is accepted as uat; the error below still quotes what was typed.
    options.environment = parser.value(o.environment).toLower();
    options.demo = parser.isSet(o.demo);
    options.dataset = parser.value(o.dataset);
    options.json = parser.isSet(o.json);
    options.quiet = parser.isSet(o.quiet);

    // An empty value (a script's unset variable) would fall back to the first preset or the
    // preset's own ref and deploy something nobody asked for.
    for (const QCommandLineOption* option : {&o.preset, &o.ref}) {
        // Only an option that was given with an empty value is refused, e.g. --preset "" from an
        // unset $PRESET; an absent option is not.
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return QStringLiteral("--%1 was given an empty value; nothing was deployed.").arg(option->names().first());
    }
    // Checked before anything is sent, as the window's preset form checks it.
    if (parser.isSet(o.health)) {
        if (const std::optional<QString> problem = HealthProbe::addressProblem(options.health))
            return QStringLiteral("--health \"%1\": ").arg(options.health) + *problem;
    }
    // Any value other than dev or uat is refused; an absent --env has already become dev.
    if (options.environment != QLatin1String("dev") && options.environment != QLatin1String("uat"))
        return QStringLiteral("Unknown environment \"%1\" (use dev or uat).").arg(parser.value(o.environment));
    // The check uses isSet, so --preset x --repo "" is refused as well.
    if (!options.preset.isEmpty() && (parser.isSet(o.repo) || parser.isSet(o.job)))
        return QStringLiteral("--preset cannot be combined with --repo or --job.");
    // Without --preset, giving either --repo or --job requires all three to be non-empty; e.g.
    // --repo a/b --job f/j alone fails for lack of --ref.
    if (options.preset.isEmpty() && (parser.isSet(o.repo) || parser.isSet(o.job)) &&
        (options.repo.isEmpty() || options.job.isEmpty() || options.ref.isEmpty()))
        return QStringLiteral("A target of its own needs --repo, --job and --ref together.");
    // A dataset given without --demo is refused.
    if (!options.dataset.isEmpty() && !options.demo)
        return QStringLiteral("--dataset needs --demo.");
    return options;
}

// Reads no settings itself: the presets and the operator name come from the caller.
std::variant<DeploymentRequest, QString> DeployOptions::request(const QList<ProjectPreset>& presets,
                                                                const QString& operatorName) const
{
    DeploymentRequest r;
    r.environment = environment;
    // Every request built here has the health probe enabled.
    r.enableHealthProbe = true;
    r.operatorName = operatorName;

    // parse lets --repo stand without --preset only beside a non-empty --job and --ref, so an
    // empty repo here means a preset target.
    if (repo.isEmpty()) {
        // A preset, as the window's form takes it when chosen: the commit field holds its ref.
        const ProjectPreset* chosen = nullptr;
        // With no --preset, the first saved preset is used.
        if (preset.isEmpty()) {
            if (presets.isEmpty())
                return QStringLiteral("No presets are saved; give --repo, --job and --ref.");
            chosen = &presets.first();
        } else {
            for (const ProjectPreset& p : presets) {
                // A name matches ignoring case, an id only exactly; the first match wins, e.g.
                // presets "API" and "api" both answer --preset api with the first.
                if (p.name.compare(preset, Qt::CaseInsensitive) == 0 || p.id == preset) {
                    chosen = &p;
                    break;
                }
            }
        }
        if (!chosen) {
            QStringList known;
            // The error lists every saved preset's name, one per indented line.
            for (const ProjectPreset& p : presets)
                known << QStringLiteral("  ") + p.name;
            return QStringLiteral("Unknown preset \"%1\". Known presets:\n%2")
                .arg(preset, known.join(QLatin1Char('\n')));
        }
        r.projectName = chosen->name;
        r.repositorySlug = chosen->repo;
        r.jenkinsJobPath = chosen->jobPath;
        r.gitRef = chosen->defaultRef;
        // The commit hash starts as the ref, as the --commit help text describes.
        r.commitHash = chosen->defaultRef;
        r.jiraIssueKey = chosen->defaultJira;
        // A preset without a health address gives an empty URL.
        r.healthCheckUrl = chosen->healthCheckUrl.value_or(QString());
    } else {
        // A target of its own keeps the name of the preset it matches, else its repository's.
        r.projectName = repo;
        for (const ProjectPreset& p : presets) {
            // Repo and job must both match; e.g. --repo team/api --job deploy/api takes the name
            // of a preset with both, otherwise the name stays "team/api".
            if (p.repo == repo && p.jobPath == job) {
                r.projectName = p.name;
                break;
            }
        }
        r.repositorySlug = repo;
        r.jenkinsJobPath = job;
    }
    // This applies after either branch: --ref replaces both ref and commit, then --commit
    // overrides only the commit; e.g. --ref main --commit abc123 gives ref main and commit abc123.
    if (!ref.isEmpty()) {
        r.gitRef = ref;
        r.commitHash = ref;
    }
    if (!commit.isEmpty())
        r.commitHash = commit;
    // --jira and --health replace the preset's values only when non-empty; without them, a target
    // of its own has no issue key and no health address.
    if (!jira.isEmpty())
        r.jiraIssueKey = jira;
    if (!health.isEmpty())
        r.healthCheckUrl = health;
    return r;
}
