/*
 * Builds Jenkins-style build objects in memory, parses each with TeamDeployment::Build::fromJson,
 * groups them with TeamDeployment::fromBuilds for one repository slug, and compares a text
 * rendering of the resulting Job with the expected lines. The helpers in the anonymous namespace
 * combine parameter, cause and Git actions into a build, so each row states only what it varies.
 * describe flattens a Job into a header line plus one line per environment, which makes whole
 * expectations comparable as string lists. A second test checks the single fields fromJson reads:
 * lenient value conversion, rejection of entries without a number, and length caps on oversized
 * strings.
 */
#include "model/TeamDeployment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <utility>

namespace {

// Fixed 40-character hex strings used as commit hashes; describe prints only their first seven
// characters, so the expected lines contain those prefixes.
const QString shaA = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
const QString shaB = QStringLiteral("e4a1b02f6c9d3e8a7b5f1c0d2e4a6b8c9d0e1f23");
const QString shaLib = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// A build object as api/json?tree=builds[…] lists it; started `number` seconds after the epoch.
QJsonObject build(qint64 number, const QString& result, QJsonArray actions)
{
    // An empty result marks a running build: result becomes JSON null, building true and duration
    // 0. The timestamp is number * 1000 milliseconds, so the "@" value describe prints equals the
    // build number (build 5 gives "@5").
    const bool running = result.isEmpty();
    return {{QStringLiteral("_class"), QStringLiteral("org.jenkinsci.plugins.workflow.job.WorkflowRun")},
            {QStringLiteral("number"), number},
            {QStringLiteral("building"), running},
            {QStringLiteral("result"), running ? QJsonValue(QJsonValue::Null) : QJsonValue(result)},
            {QStringLiteral("timestamp"), number * 1000},
            {QStringLiteral("duration"), running ? 0 : 60000},
            {QStringLiteral("actions"), actions}};
}

// Values stay raw QJsonValue rather than strings, so rows can pass booleans or Undefined and
// exercise fromJson's conversion of them.
QJsonObject parameters(const QList<std::pair<QString, QJsonValue>>& values)
{
    QJsonArray list;
    for (const auto& [name, value] : values)
        list.append(QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.StringParameterValue")},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("value"), value}});
    return {{QStringLiteral("_class"), QStringLiteral("hudson.model.ParametersAction")},
            {QStringLiteral("parameters"), list}};
}

QJsonObject deployTo(const QString& environment, const QString& ref)
{
    // DRY_RUN is given as a JSON boolean, not text, as a deployment parameter list would carry it.
    return parameters({{QStringLiteral("GIT_REF"), ref},
                       {QStringLiteral("ENVIRONMENT"), environment},
                       {QStringLiteral("DRY_RUN"), false}});
}

QJsonObject causes(QJsonArray list)
{
    return {{QStringLiteral("_class"), QStringLiteral("hudson.model.CauseAction")}, {QStringLiteral("causes"), list}};
}

// Carries both the user fields and a shortDescription; the expectations show userName, not the
// description, as who started the build.
QJsonObject userCause(const QString& id, const QString& name)
{
    return causes({QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.Cause$UserIdCause")},
                               {QStringLiteral("shortDescription"), QString(QStringLiteral("Started by user ") + name)},
                               {QStringLiteral("userId"), id},
                               {QStringLiteral("userName"), name}}});
}

// Has no user fields, so the expected "by" text falls back to this cause's shortDescription.
QJsonObject remoteCause()
{
    return causes({QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.Cause$RemoteCause")},
                               {QStringLiteral("shortDescription"), QStringLiteral("Started by remote host 10.0.0.7")},
                               {QStringLiteral("addr"), QStringLiteral("10.0.0.7")}}});
}

// One BuildData action with a single revision and remote URL; a build may hold several, and the
// rows show fromBuilds keeping only the one whose URL matches the slug.
QJsonObject git(const QString& sha, const QString& url)
{
    return {{QStringLiteral("_class"), QStringLiteral("hudson.plugins.git.util.BuildData")},
            {QStringLiteral("lastBuiltRevision"), QJsonObject{{QStringLiteral("SHA1"), sha}}},
            {QStringLiteral("remoteUrls"), QJsonArray{url}}};
}

// Clone URL whose path matches the repository slug the rows pass, so its SHA counts as the
// deployed commit.
const QString repoUrl = QStringLiteral("https://bitbucket.org/q7lab/checkout.git");

// One line per environment, after a line about the job as a whole.
QStringList describe(const TeamDeployment::Job& job)
{
    // Renders "-" for an absent run, otherwise number, state, ref or "(no ref)", the commit's
    // first seven characters or "(no commit)", who started it and the start in epoch seconds (-1
    // if invalid); a build 5 success of ref v1.0.5 with shaA gives "#5 SUCCESS v1.0.5 <seven hex>
    // by <name> @5".
    auto run = [](const std::optional<TeamDeployment::Run>& r) {
        if (!r)
            return QStringLiteral("-");
        // Each arg call fills the lowest remaining markers: the first fills %1, the four-argument
        // call fills %2 to %5, the last fills %6.
        return QStringLiteral("#%1 %2 %3 %4 by %5 @%6")
            .arg(r->buildNumber)
            .arg(r->state, r->ref.isEmpty() ? QStringLiteral("(no ref)") : r->ref,
                 r->commit.isEmpty() ? QStringLiteral("(no commit)") : r->commit.left(7), r->startedBy)
            .arg(r->startedAt.isValid() ? r->startedAt.toSecsSinceEpoch() : -1);
    };
    // Header line: whether any build named an environment, and how many builds lacked one.
    QStringList lines{QStringLiteral("environment %1, %2 without")
                          .arg(job.hasEnvironment ? QStringLiteral("known") : QStringLiteral("unknown"))
                          .arg(job.buildsWithoutEnvironment)};
    // Environments appear in the order fromBuilds returns them; the spelling row expects DEV
    // before UAT.
    for (const TeamDeployment& environment : job.environments)
        lines << environment.environment + QStringLiteral(": deployed ") + run(environment.deployed) +
                     QStringLiteral("; attempt ") + run(environment.newerAttempt);
    return lines;
}

} // namespace

// A job's recent builds, as Jenkins lists them, read as what runs in each environment.
class TeamDeploymentTest : public QObject
{
    Q_OBJECT

private slots:
    // Test mode redirects QStandardPaths locations to test directories, keeping any file access
    // away from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives the build objects, the repository slug to match Git data against, and
    // describe's expected lines.
    void environmentsFromBuilds_data()
    {
        QTest::addColumn<QJsonArray>("builds"); // in the order Jenkins sends them, unless said
        QTest::addColumn<QString>("repositorySlug");
        QTest::addColumn<QStringList>("expected");
        const QString repo = QStringLiteral("q7lab/checkout");
        const QJsonObject marek = userCause(QStringLiteral("mnovak"), QStringLiteral("Marek Novak"));
        const QJsonObject lena = userCause(QStringLiteral("lkovacs"), QStringLiteral("Lena Kovacs"));

        // The leading empty object is an action with no class; parsing must skip it without
        // failing the build.
        QTest::newRow("success with its commit and who started it")
            << QJsonArray{build(5, QStringLiteral("SUCCESS"),
                                {QJsonObject(), deployTo(QStringLiteral("UAT"), QStringLiteral("v1.0.5")), lena,
                                 git(shaA, repoUrl)})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("UAT: deployed #5 SUCCESS v1.0.5 85fd35c by Lena Kovacs @5; attempt -")};
        // Listed oldest first, so the outcome rests on build numbers, not list order: failure #6
        // is newer than success #5 and becomes the newer attempt.
        QTest::newRow("failed attempt newer than the success, listed oldest first")
            << QJsonArray{build(5, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1.0.4")), marek, git(shaB, repoUrl)}),
                          build(6, QStringLiteral("FAILURE"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1.0.5")), lena, git(shaA, repoUrl)})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("uat: deployed #5 SUCCESS v1.0.4 e4a1b02 by Marek Novak @5; attempt #6 "
                                          "FAILURE v1.0.5 85fd35c by Lena Kovacs @6")};
        // A failure numbered below the success is dropped rather than shown as an attempt.
        QTest::newRow("a failure older than the success is history")
            << QJsonArray{build(6, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("dev"), QStringLiteral("v1.0.5")), lena, git(shaA, repoUrl)}),
                          build(5, QStringLiteral("FAILURE"),
                                {deployTo(QStringLiteral("dev"), QStringLiteral("v1.0.5")), lena, git(shaA, repoUrl)})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("dev: deployed #6 SUCCESS v1.0.5 85fd35c by Lena Kovacs @6; attempt -")};
        // Of two attempts newer than success #7, only the newest (#9) is kept; a null result reads
        // as RUNNING and, with no Git data, shows "(no commit)".
        QTest::newRow("running newer than aborted newer than success: the newest attempt")
            << QJsonArray{build(9, QString(), {deployTo(QStringLiteral("uat"), QStringLiteral("v1.1.0")), marek}),
                          build(8, QStringLiteral("ABORTED"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1.1.0")), marek}),
                          build(7, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1.0.9")), lena, git(shaB, repoUrl)})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("uat: deployed #7 SUCCESS v1.0.9 e4a1b02 by Lena Kovacs @7; attempt #9 "
                                          "RUNNING v1.1.0 (no commit) by Marek Novak @9")};
        // No successful build, so "deployed" is "-" while the aborted one is still the attempt;
        // its starter is the remote cause's description.
        QTest::newRow("aborted with nothing deployed yet")
            << QJsonArray{build(3, QStringLiteral("ABORTED"),
                                {deployTo(QStringLiteral("dev"), QStringLiteral("main")), remoteCause()})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("dev: deployed -; attempt #3 ABORTED main (no commit) by Started by remote "
                                          "host 10.0.0.7 @3")};
        // One build has no ParametersAction and one has parameters without ENVIRONMENT; both are
        // counted as without, and with none named the header says unknown and no environment lines
        // follow.
        QTest::newRow("builds without parameters or without ENVIRONMENT: not guessed")
            << QJsonArray{build(4, QStringLiteral("SUCCESS"), {QJsonObject(), remoteCause(), git(shaA, repoUrl)}),
                          build(3, QStringLiteral("SUCCESS"),
                                {parameters({{QStringLiteral("GIT_REF"), QStringLiteral("main")}}), marek})}
            << repo << QStringList{QStringLiteral("environment unknown, 2 without")};
        // An empty ENVIRONMENT value counts as missing, yet the header says known because build
        // #11 names one.
        QTest::newRow("a build without ENVIRONMENT among others is counted, not placed")
            << QJsonArray{build(12, QStringLiteral("SUCCESS"),
                                {parameters({{QStringLiteral("GIT_REF"), QStringLiteral("hotfix")},
                                             {QStringLiteral("ENVIRONMENT"), QStringLiteral("")}}),
                                 lena}),
                          build(11, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v2.0.0")), marek, git(shaB, repoUrl)})}
            << repo
            << QStringList{QStringLiteral("environment known, 1 without"),
                           QStringLiteral("uat: deployed #11 SUCCESS v2.0.0 e4a1b02 by Marek Novak @11; attempt -")};
        // Environments group regardless of case: UAT #21 and uat #20 form one group, displayed as
        // newest build #21 spells it, with #20 as deployed and #21 as the newer attempt.
        QTest::newRow("one environment however it is spelt, named as the newest build names it")
            << QJsonArray{build(21, QStringLiteral("FAILURE"),
                                {deployTo(QStringLiteral("UAT"), QStringLiteral("v3")), lena}),
                          build(20, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v2")), lena}),
                          build(19, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("DEV"), QStringLiteral("v3")), lena})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("DEV: deployed #19 SUCCESS v3 (no commit) by Lena Kovacs @19; attempt -"),
                           QStringLiteral("UAT: deployed #20 SUCCESS v2 (no commit) by Lena Kovacs @20; attempt #21 "
                                          "FAILURE v3 (no commit) by Lena Kovacs @21")};
        // Without Git data, a GIT_REF of a full 40-character hash becomes the commit; the
        // seven-character ref in #30 does not, leaving "(no commit)".
        QTest::newRow("commit from a full hash ref without Git data, never from a short one")
            << QJsonArray{build(31, QStringLiteral("SUCCESS"), {deployTo(QStringLiteral("dev"), shaB), marek}),
                          build(30, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("85fd35c")), marek})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("dev: deployed #31 SUCCESS ") + shaB +
                               QStringLiteral(" e4a1b02 by Marek Novak @31; attempt -"),
                           QStringLiteral("uat: deployed #30 SUCCESS 85fd35c (no commit) by Marek Novak @30; "
                                          "attempt -")};
        // The SSH-form URL names the same repository path as the slug and matches; the library
        // checkout's SHA is ignored even though it comes first.
        QTest::newRow("several checkouts: the deployed repository's commit")
            << QJsonArray{build(40, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1")), marek,
                                 git(shaLib, QStringLiteral("https://bitbucket.org/q7lab/pipeline-library.git")),
                                 git(shaA, QStringLiteral("git@bitbucket.org:q7lab/checkout.git"))})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("uat: deployed #40 SUCCESS v1 85fd35c by Marek Novak @40; attempt -")};
        // A repository whose name only begins with the slug's name does not match, so neither SHA
        // is taken.
        QTest::newRow("several checkouts, none of the repository: no commit")
            << QJsonArray{build(41, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v1")), marek,
                                 git(shaLib, QStringLiteral("https://bitbucket.org/q7lab/pipeline-library.git")),
                                 git(shaA, QStringLiteral("https://bitbucket.org/q7lab/checkout-tests.git"))})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("uat: deployed #41 SUCCESS v1 (no commit) by Marek Novak @41; attempt -")};
        // In #51 the upstream cause names no user, and the UserIdCause beside it supplies the
        // name; in #50 the timer cause has no user, so its description is shown.
        QTest::newRow("the user behind an upstream cause; a timer's words without one")
            << QJsonArray{build(51, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("dev"), QStringLiteral("v5")),
                                 causes({QJsonObject{{QStringLiteral("_class"),
                                                      QStringLiteral("hudson.model.Cause$UpstreamCause")},
                                                     {QStringLiteral("shortDescription"),
                                                      QStringLiteral("Started by upstream project \"release\"")}},
                                         QJsonObject{{QStringLiteral("_class"),
                                                      QStringLiteral("hudson.model.Cause$UserIdCause")},
                                                     {QStringLiteral("userId"), QStringLiteral("lkovacs")},
                                                     {QStringLiteral("userName"), QStringLiteral("Lena Kovacs")}}})}),
                          build(50, QStringLiteral("SUCCESS"),
                                {deployTo(QStringLiteral("uat"), QStringLiteral("v5")),
                                 causes({QJsonObject{
                                     {QStringLiteral("_class"),
                                      QStringLiteral("hudson.triggers.TimerTrigger$TimerTriggerCause")},
                                     {QStringLiteral("shortDescription"), QStringLiteral("Started by timer")}}})})}
            << repo
            << QStringList{QStringLiteral("environment known, 0 without"),
                           QStringLiteral("dev: deployed #51 SUCCESS v5 (no commit) by Lena Kovacs @51; attempt -"),
                           QStringLiteral("uat: deployed #50 SUCCESS v5 (no commit) by Started by timer @50; "
                                          "attempt -")};
    }

    void environmentsFromBuilds()
    {
        QFETCH(QJsonArray, builds);
        QFETCH(QString, repositorySlug);
        QFETCH(QStringList, expected);
        QList<TeamDeployment::Build> parsed;
        // std::as_const keeps the range-for on the const iterators, so the shared QJsonArray is
        // not detached for a copy.
        for (const QJsonValue& value : std::as_const(builds)) {
            const std::optional<TeamDeployment::Build> build = TeamDeployment::Build::fromJson(value.toObject());
            // Every row's builds must parse; a rejected object fails the row here instead of
            // silently shrinking the list fromBuilds sees.
            QVERIFY(build);
            parsed.append(*build);
        }
        // The Job is compared through describe, so one comparison covers grouping, ordering,
        // counts and each run's fields.
        QCOMPARE(describe(TeamDeployment::fromBuilds(parsed, repositorySlug)), expected);
    }

    // What a build object carries, read leniently: booleans as Jenkins takes them back, a
    // password parameter without its value, and nothing from an entry without a build number.
    void buildFields()
    {
        // DRY_RUN as boolean true, SECRET with an Undefined value, a remote cause and one Git
        // action; the checks below show how each is read.
        const QJsonObject object = build(7, QStringLiteral("UNSTABLE"),
                                         {QJsonObject(),
                                          parameters({{QStringLiteral("DRY_RUN"), true},
                                                      {QStringLiteral("SECRET"), QJsonValue(QJsonValue::Undefined)},
                                                      {QStringLiteral("ENVIRONMENT"), QStringLiteral("uat")}}),
                                          remoteCause(), git(shaA, repoUrl)});
        const std::optional<TeamDeployment::Build> read = TeamDeployment::Build::fromJson(object);
        QVERIFY(read);
        QCOMPARE(read->number, qint64(7));
        QCOMPARE(read->result, std::optional<QString>(QStringLiteral("UNSTABLE")));
        QVERIFY(!read->building);
        QCOMPARE(read->durationMs, qint64(60000));
        // The boolean comes back as the text "true", and SECRET is kept as a key with an empty
        // value rather than dropped.
        QCOMPARE(read->parameters,
                 (std::optional<QMap<QString, QString>>({{QStringLiteral("DRY_RUN"), QStringLiteral("true")},
                                                         {QStringLiteral("SECRET"), QString()},
                                                         {QStringLiteral("ENVIRONMENT"), QStringLiteral("uat")}})));
        QCOMPARE(read->causeText, QStringLiteral("Started by remote host 10.0.0.7"));
        // A remote cause yields description text but empty user id and name.
        QVERIFY(read->userId.isEmpty() && read->userName.isEmpty());
        QCOMPARE(read->gitData, (QList<TeamDeployment::Build::GitData>{{shaA, {repoUrl}}}));

        // With no actions, parameters is nullopt, which is distinct from an empty map, and gitData
        // is empty.
        const std::optional<TeamDeployment::Build> bare =
            TeamDeployment::Build::fromJson(build(8, QStringLiteral("SUCCESS"), {}));
        QVERIFY(bare && !bare->parameters && bare->gitData.isEmpty());
        // An object without "number" is rejected outright rather than read with a default number.
        QVERIFY(!TeamDeployment::Build::fromJson(
            QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.FreeStyleBuild")}}));

        // A hostile or broken server's megabyte of text stays out of cells, tooltips and lines.
        const QString huge(1'000'000, QLatin1Char('x'));
        // The million-character string fills the result, both parameter values and the Git SHA and
        // URL.
        const std::optional<TeamDeployment::Build> bounded = TeamDeployment::Build::fromJson(build(
            9, huge,
            {parameters({{QStringLiteral("GIT_REF"), huge}, {QStringLiteral("ENVIRONMENT"), huge}}), git(huge, huge)}));
        QVERIFY(bounded && bounded->parameters && bounded->result);
        // Caps as checked: 200 characters for result and parameter values, 64 for the SHA, 2048
        // for the remote URL.
        QVERIFY(bounded->result->size() <= 200);
        for (const QString& value : *bounded->parameters)
            QVERIFY(value.size() <= 200);
        QVERIFY(bounded->gitData.first().sha1.size() <= 64);
        QVERIFY(bounded->gitData.first().remoteUrls.first().size() <= 2048);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TeamDeploymentTest)
#include "tst_teamdeployment.moc"
