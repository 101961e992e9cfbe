/*
 * Builds the sandbox's demo data: a tree of CI jobs with parameters and past builds, the Bitbucket
 * repositories with their commits, branches, tags and pull requests, and the Jira projects and
 * issues. Everything is derived from fixed inputs, with SHA-1 hashes of fixed seeds and times
 * offset from one fixed instant, so each run produces the same data. seed replaces jobs,
 * repositories and issues; seedScale and generateRepositories are applied on top of the seeded
 * set. Repository and issue lookups are linear scans that hand out pointers into the stored lists.
 */
#include "SandboxServer.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

// The same seed always yields the same 40-character hex hash, so commit hashes repeat from run to
// run.
QString fakeHash(const QString& seed)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Returns the fixed base moved back by the given number of minutes, in ISO form with `Z` written
// as `+00:00`. For example, 30 gives a time half an hour before the base.
QString isoAt(qint64 minutesBeforeEpochBase)
{
    // Fixed reference instant, so the data set is identical on every run.
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    return base.addSecs(-60 * minutesBeforeEpochBase)
        .toString(Qt::ISODate)
        .replace(QLatin1Char('Z'), QStringLiteral("+00:00"));
}

QList<SbParameter> deployParameters()
{
    // Three definitions in the order type, name, description, default, choices: a free-text ref
    // defaulting to `main`, a choice between dev and uat defaulting to dev, and a boolean with no
    // description defaulting to false.
    return {
        {QStringLiteral("StringParameterDefinition"),
         QStringLiteral("GIT_REF"),
         QStringLiteral("Branch, tag or commit"),
         QStringLiteral("main"),
         {}},
        {QStringLiteral("ChoiceParameterDefinition"),
         QStringLiteral("ENVIRONMENT"),
         QStringLiteral("Target environment"),
         QStringLiteral("dev"),
         {QStringLiteral("dev"), QStringLiteral("uat")}},
        {QStringLiteral("BooleanParameterDefinition"), QStringLiteral("DRY_RUN"), QString(), false, {}},
    };
}

// Commit 0 is the newest. Commit i is dated `age + 30*i` minutes before the base, and its message
// counts down. With 6 commits, index 0 reads "Routine change 6" and index 5 reads "Routine change
// 1".
SbRepo makeRepo(const QString& slug, const QString& projectKey, const QString& projectName, int age, int commitCount)
{
    SbRepo repo;
    repo.slug = slug;
    repo.name = slug;
    repo.projectKey = projectKey;
    repo.projectName = projectName;
    repo.mainBranch = QStringLiteral("main");
    repo.updatedOn = isoAt(age);
    for (int i = 0; i < commitCount; ++i) {
        SbCommit commit;
        commit.hash = fakeHash(slug + QString::number(i));
        commit.message = QStringLiteral("Routine change %1 in %2\n").arg(commitCount - i).arg(slug);
        commit.authorRaw = QStringLiteral("Build Bot <bot@q7lab.test>");
        commit.date = isoAt(age + 30 * i);
        repo.commits.append(commit);
    }
    // The one branch points at commit 0; the repository has no tags and no pull requests until its
    // caller adds them.
    repo.branches = {{QStringLiteral("main"), 0}};
    return repo;
}

} // namespace

// A job is a folder exactly when its class name contains "Folder". Its name is the last path
// segment, so "tools/cleanup" is named "cleanup".
void SandboxServer::addJob(const QString& path, const QString& cls, const QString& color)
{
    SbJob job;
    job.path = path;
    job.name = path.section(QLatin1Char('/'), -1);
    job.cls = cls;
    job.folder = cls.contains(QLatin1String("Folder"));
    job.fixedColor = color;
    // A path without a slash hangs under the root, which seed stores under the empty key. The
    // recursion stops there, so that entry must exist first.
    const QString parent = path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
    // Missing ancestors are created first as plain folders, so adding "a/b/c" to an empty tree
    // also creates "a" and "a/b".
    if (!jobs.contains(parent))
        addJob(parent, QStringLiteral("com.cloudbees.hudson.plugins.folder.Folder"));
    // Adding a path that already exists lists it twice among its parent's children and replaces
    // the stored job, builds included.
    jobs[parent].children.append(path);
    jobs.insert(path, job);
}

void SandboxServer::seed()
{
    // Clearing the jobs also drops any scale data added earlier; the root is put back at once
    // because addJob depends on it.
    jobs.clear();
    SbJob root;
    root.folder = true;
    root.cls = QStringLiteral("hudson.model.Hudson");
    jobs.insert(QString(), root);

    const QString folder = QStringLiteral("com.cloudbees.hudson.plugins.folder.Folder");
    const QString pipeline = QStringLiteral("org.jenkinsci.plugins.workflow.job.WorkflowJob");
    const QString freestyle = QStringLiteral("hudson.model.FreeStyleProject");
    addJob(QStringLiteral("tavro"), folder);
    addJob(QStringLiteral("norvik-labor"), folder);
    addJob(QStringLiteral("norvik-labor/norvik-labor-uat"), folder);
    const QStringList deployJobs{QStringLiteral("tavro/tavrobank-api-hr-app"),
                                 QStringLiteral("tavro/tavrobank-api-recruitment"),
                                 QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"),
                                 QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web")};
    // One queue-id counter runs across all seeded jobs: the four deploy jobs take 4000 to 4011,
    // the payment gateway 4012 and 4013, and the release job 4014 and 4015.
    qint64 queueSeed = 4000;
    for (const QString& path : deployJobs) {
        addJob(path, pipeline);
        SbJob& job = jobs[path];
        job.parameters = deployParameters();
        // Every deploy job gets the same three builds, numbered 40 to 42: success, failure,
        // success.
        const QList<QPair<QString, qint64>> history{
            {QStringLiteral("SUCCESS"), 42000}, {QStringLiteral("FAILURE"), 15000}, {QStringLiteral("SUCCESS"), 61999}};
        qint64 number = 40;
        for (const auto& entry : history) {
            SbBuild build;
            build.number = number++;
            build.queueId = queueSeed++;
            // Start times are negative millisecond offsets; builds with a seeded run below get
            // them replaced from `hoursAgo`.
            build.startedMs = -1000000;
            build.durationMs = entry.second;
            build.result = entry.first;
            job.builds.append(build);
        }
    }
    // What the team deployed, as its builds record it (the three seeded builds of each, oldest
    // first): on the HR API Marek put v1.0.2 on uat, Lena's v1.0.4 failed there since and runs on
    // dev; the recruitment API's oldest build predates its ENVIRONMENT parameter.
    {
        struct SeededRun
        {
            QString ref;
            QString environment; // empty: no ENVIRONMENT parameter
            SbCause cause;
            qint64 hoursAgo = 0;
        };
        const SbCause marek{QStringLiteral("mnovak"), QStringLiteral("Marek Novak")};
        const SbCause lena{QStringLiteral("lkovacs"), QStringLiteral("Lena Kovacs")};
        // This cause has no user id or name, only the third field, which is set to an address.
        const SbCause remote{QString(), QString(), QStringLiteral("10.20.0.7")};
        const QList<QPair<QString, QList<SeededRun>>> runs{
            {QStringLiteral("tavro/tavrobank-api-hr-app"),
             {{QStringLiteral("v1.0.2"), QStringLiteral("uat"), marek, 72},
              {QStringLiteral("v1.0.4"), QStringLiteral("uat"), lena, 26},
              {QStringLiteral("v1.0.4"), QStringLiteral("dev"), lena, 5}}},
            {QStringLiteral("tavro/tavrobank-api-recruitment"),
             {{QStringLiteral("main"), QString(), remote, 200},
              {QStringLiteral("v1.0.4"), QStringLiteral("dev"), marek, 30},
              {QStringLiteral("v1.0.4"), QStringLiteral("uat"), marek, 8}}}};
        for (const auto& [path, jobRuns] : runs) {
            QList<SbBuild>& builds = jobs[path].builds;
            // Runs are matched to builds by position, and the loop stops at whichever list is
            // shorter, so extra runs or builds are left as they are.
            for (qsizetype i = 0; i < jobRuns.size() && i < builds.size(); ++i) {
                const SeededRun& run = jobRuns.at(i);
                SbBuild& build = builds[i];
                build.params.insert(QStringLiteral("GIT_REF"), run.ref);
                // A run without an environment also gets no DRY_RUN value, so its build records
                // only the ref.
                if (!run.environment.isEmpty()) {
                    build.params.insert(QStringLiteral("ENVIRONMENT"), run.environment);
                    build.params.insert(QStringLiteral("DRY_RUN"), QStringLiteral("false"));
                }
                build.cause = run.cause;
                // Hours become negative milliseconds: 72 hours gives -259,200,000.
                build.startedMs = -run.hoursAgo * 3600 * 1000;
            }
        }
    }
    // The web front end deploys fine but its database is down: its health check fails.
    jobs[QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web")].serviceHealthy = false;
    // The payment gateway's builds fail in its tests, so a demo shows a failed run worth reading.
    addJob(QStringLiteral("payment/uat/payment-gateway"), pipeline);
    {
        SbJob& job = jobs[QStringLiteral("payment/uat/payment-gateway")];
        job.parameters = deployParameters();
        job.buildResult = QStringLiteral("FAILURE");
        // These lines are what the job's failing builds print, giving a real-looking test failure
        // to read in the console.
        job.failureOutput = {
            QStringLiteral("> Task :compileKotlin"),
            QStringLiteral("> Task :test"),
            QStringLiteral("QrPaymentControllerTest > rejects an expired QR token FAILED"),
            QStringLiteral(
                "    org.opentest4j.AssertionFailedError: expected: <402 PAYMENT_REQUIRED> but was: <200 OK>"),
            QStringLiteral("        at app//com.q7lab.payments.qr.QrPaymentControllerTest.rejects an expired QR "
                           "token(QrPaymentControllerTest.kt:88)"),
            QStringLiteral("QrPaymentControllerTest > settles a valid QR payment PASSED"),
            QStringLiteral("42 tests completed, 1 failed"),
            QStringLiteral("> Task :test FAILED"),
            QStringLiteral("FAILURE: Build failed with an exception."),
            QStringLiteral("* What went wrong:"),
            QStringLiteral("Execution failed for task ':test'."),
            QStringLiteral("> There were failing tests. See the report at: "
                           "file:///var/jenkins_home/workspace/payment-gateway/build/reports/tests/test/index.html"),
            QStringLiteral("BUILD FAILED in 1m 12s"),
            QStringLiteral("ERROR: script returned exit code 1")};
        qint64 number = 17;
        // Two builds, 17 succeeding and 18 failing, so the newest recorded result is the failure.
        for (const QString& result : {QStringLiteral("SUCCESS"), QStringLiteral("FAILURE")}) {
            SbBuild build;
            build.number = number++;
            build.queueId = queueSeed++;
            build.startedMs = -2000000;
            build.durationMs = 72000;
            build.result = result;
            job.builds.append(build);
        }
    }
    // These jobs take a fixed colour string instead of one derived from their builds.
    addJob(QStringLiteral("velm-smoke"), freestyle, QStringLiteral("blue"));
    addJob(QStringLiteral("tools/cleanup"), freestyle, QStringLiteral("notbuilt"));
    const QList<QPair<QString, QString>> showcase{{QStringLiteral("green"), QStringLiteral("blue")},
                                                  {QStringLiteral("green-running"), QStringLiteral("blue_anime")},
                                                  {QStringLiteral("broken"), QStringLiteral("red")},
                                                  {QStringLiteral("broken-running"), QStringLiteral("red_anime")},
                                                  {QStringLiteral("unstable"), QStringLiteral("yellow")},
                                                  {QStringLiteral("stopped"), QStringLiteral("aborted")},
                                                  {QStringLiteral("fresh"), QStringLiteral("notbuilt")},
                                                  {QStringLiteral("retired"), QStringLiteral("disabled")}};
    // One job per colour value, so every status colour appears once under `showcase`.
    for (const auto& entry : showcase)
        addJob(QStringLiteral("showcase/") + entry.first, freestyle, entry.second);
    jobs[QStringLiteral("showcase/retired")].disabled = true;
    // The space in the name checks that path segments with spaces work, and it creates the folder
    // "showcase/my folder" on the way.
    addJob(QStringLiteral("showcase/my folder/job one"), freestyle, QStringLiteral("blue"));
    // A release job with a parameter of every common kind whose builds write a long log over
    // three quarters of a minute: something to follow live from the console.
    addJob(QStringLiteral("tools/release-train"), pipeline);
    {
        SbJob& job = jobs[QStringLiteral("tools/release-train")];
        job.parameters = {
            {QStringLiteral("StringParameterDefinition"),
             QStringLiteral("RELEASE_VERSION"),
             QStringLiteral("Version to tag and ship"),
             QStringLiteral("2.4.0"),
             {}},
            {QStringLiteral("ChoiceParameterDefinition"),
             QStringLiteral("REGION"),
             QStringLiteral("Region to roll out first"),
             QStringLiteral("eu-central"),
             {QStringLiteral("eu-central"), QStringLiteral("us-east"), QStringLiteral("ap-south")}},
            {QStringLiteral("BooleanParameterDefinition"),
             QStringLiteral("RUN_SMOKE_TESTS"),
             QStringLiteral("Run the smoke tests after the rollout"),
             true,
             {}},
            {QStringLiteral("TextParameterDefinition"), QStringLiteral("RELEASE_NOTES"), QString(), QString(), {}},
        };
        // The line count and duration together set how much log a new build of this job writes and
        // over how long.
        job.progressLines = 240;
        job.buildDurationMs = 45000;
        qint64 number = 7;
        for (const qint64 duration : {qint64(44000), qint64(46500)}) {
            SbBuild build;
            build.number = number++;
            build.queueId = queueSeed++;
            build.startedMs = -3000000;
            build.durationMs = duration;
            build.result = QStringLiteral("SUCCESS");
            job.builds.append(build);
        }
    }

    // Bitbucket
    repos.clear();
    SbRepo hr =
        makeRepo(QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("TAVRO"), QStringLiteral("Tavro Bank"), 10, 6);
    // This replaces the whole first commit in field order hash, message, raw author, display
    // author, date, so its hash no longer comes from fakeHash.
    hr.commits[0] = {
        QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"),
        QStringLiteral("TBHS-340 Fix login timeout\n\nThe session now survives a slow identity provider.\n"),
        QStringLiteral("Ana Petrova <ana@q7lab.test>"), QStringLiteral("Ana Petrova"), isoAt(10)};
    hr.commits[1].message = QStringLiteral("VESTRIL-1748 Prepare payroll export\n");
    hr.commits[1].authorDisplay = QStringLiteral("Marek Novak");
    hr.commits[1].authorRaw = QStringLiteral("Marek Novak <marek@q7lab.test>");
    // Branches name commit indices. `release/1.0` points at index 3, two commits older than
    // `develop`.
    hr.branches = {{QStringLiteral("main"), 0},
                   {QStringLiteral("develop"), 1},
                   {QStringLiteral("feature/TBHS-340-login"), 0},
                   {QStringLiteral("release/1.0"), 3}};
    // A tag with an empty message and date, such as the second one here, is answered with nulls
    // for both.
    hr.tags = {{QStringLiteral("v1.0.4"), 0, QStringLiteral("Release 1.0.4\n"), isoAt(9)},
               {QStringLiteral("v1.0.2"), 3, QString(), QString()}};
    hr.pullRequests = {{12, QStringLiteral("TBHS-340 Fix login timeout"), QStringLiteral("Ana Petrova"),
                        QStringLiteral("feature/TBHS-340-login"), QStringLiteral("main")},
                       {11, QStringLiteral("Bump dependencies"), QStringLiteral("Build Bot"), QStringLiteral("develop"),
                        QStringLiteral("main")}};
    // The first five repositories appended here are the ones generateRepositories keeps, so their
    // order matters.
    repos.append(hr);
    SbRepo recruitment = makeRepo(QStringLiteral("tavrobank-api-recruitment"), QStringLiteral("TAVRO"),
                                  QStringLiteral("Tavro Bank"), 60, 4);
    recruitment.commits[0].message = QStringLiteral("TBHS-341 Validate candidate e-mail\n");
    // The main branch is renamed, and the branch list is replaced too, so `main` no longer exists
    // in this repository.
    recruitment.mainBranch = QStringLiteral("master");
    recruitment.branches = {{QStringLiteral("master"), 0}, {QStringLiteral("feature/TBHS-341-email"), 0}};
    recruitment.tags = {{QStringLiteral("v1.0.4"), 0, QStringLiteral("Release 1.0.4\n"), isoAt(59)}};
    repos.append(recruitment);
    SbRepo api =
        makeRepo(QStringLiteral("norvik-labor-api"), QStringLiteral("NORVIK"), QStringLiteral("Norvik Labor"), 120, 4);
    api.commits[0].hash = QStringLiteral("e4a1b02f6c9d3e8a7b5f1c0d2e4a6b8c9d0e1f23");
    api.commits[0].message = QStringLiteral("NL-102 Export the labour report as CSV\n");
    // This adds to the default `main` branch instead of replacing it.
    api.branches.append({QStringLiteral("feature/VESTRIL-1748-export"), 1});
    api.tags = {{QStringLiteral("v1.0.4"), 0, QStringLiteral("Release 1.0.4\n"), isoAt(119)},
                {QStringLiteral("v1.0.3"), 2, QString(), QString()}};
    repos.append(api);
    SbRepo web =
        makeRepo(QStringLiteral("norvik-labor-web"), QStringLiteral("NORVIK"), QStringLiteral("Norvik Labor"), 180, 4);
    web.commits[2].message = QStringLiteral("VESTRIL-1743 Align the timesheet grid\n");
    web.tags = {{QStringLiteral("v1.0.2"), 1, QStringLiteral("Release 1.0.2\n"), isoAt(200)}};
    repos.append(web);
    SbRepo payments =
        makeRepo(QStringLiteral("payment-gateway"), QStringLiteral("PAY"), QStringLiteral("Payments"), 200, 4);
    payments.commits[0].hash = QStringLiteral("9a2f1c8e7d6b5a4f3e2d1c0b9a8f7e6d5c4b3a29");
    payments.commits[0].message = QStringLiteral("PAY-204 Pay by QR code at the till\n");
    payments.commits[0].authorDisplay = QStringLiteral("Lena Kovacs");
    payments.commits[0].authorRaw = QStringLiteral("Lena Kovacs <lena@q7lab.test>");
    payments.branches = {{QStringLiteral("main"), 1}, {QStringLiteral("feature/qr-pay"), 0}};
    payments.pullRequests = {{7, QStringLiteral("PAY-204 Pay by QR code at the till"), QStringLiteral("Lena Kovacs"),
                              QStringLiteral("feature/qr-pay"), QStringLiteral("main")}};
    repos.append(payments);
    // With no project key and the main branch cleared, this repository is listed with no project
    // and a null main branch.
    SbRepo scratch = makeRepo(QStringLiteral("scratchpad"), QString(), QString(), 240, 2);
    scratch.mainBranch.clear();
    repos.append(scratch);
    // A project key with no name gives a project object without a `name`.
    repos.append(makeRepo(QStringLiteral("infra-notes"), QStringLiteral("OPS"), QString(), 300, 2));

    // Jira
    projects = {
        {QStringLiteral("10000"), QStringLiteral("TBHS"), QStringLiteral("Tavro Bank HR Squad"),
         QStringLiteral("software")},
        {QStringLiteral("10001"), QStringLiteral("VESTRIL"), QStringLiteral("Vestril Norvik"),
         QStringLiteral("software")},
        {QStringLiteral("10002"), QStringLiteral("OPS"), QStringLiteral("Operations"), QStringLiteral("business")},
        {QStringLiteral("10003"), QStringLiteral("NL"), QStringLiteral("Norvik Labor"), QStringLiteral("software")},
        {QStringLiteral("10004"), QStringLiteral("PAY"), QStringLiteral("Payments"), QStringLiteral("software")}};
    const QString me = QStringLiteral("Velm Operator");
    issues = {
        {QStringLiteral("20340"),
         QStringLiteral("TBHS-340"),
         QStringLiteral("TBHS"),
         QStringLiteral("Login times out behind the identity provider"),
         QStringLiteral("In Progress"),
         QStringLiteral("High"),
         me,
         QStringLiteral("Ana Petrova"),
         QStringLiteral("Story"),
         100,
         {}},
        {QStringLiteral("20341"),
         QStringLiteral("TBHS-341"),
         QStringLiteral("TBHS"),
         QStringLiteral("Candidate e-mail accepted without domain"),
         QStringLiteral("To Do"),
         QString(),
         me,
         me,
         QStringLiteral("Bug"),
         90,
         {}},
        {QStringLiteral("31748"),
         QStringLiteral("VESTRIL-1748"),
         QStringLiteral("VESTRIL"),
         QStringLiteral("Payroll export for UAT"),
         QStringLiteral("Ready for Deploy"),
         QStringLiteral("Medium"),
         me,
         QStringLiteral("Marek Novak"),
         QStringLiteral("Task"),
         80,
         {}},
        {QStringLiteral("31743"),
         QStringLiteral("VESTRIL-1743"),
         QStringLiteral("VESTRIL"),
         QStringLiteral("Timesheet grid misaligned"),
         QStringLiteral("To Do"),
         QStringLiteral("Low"),
         QString(),
         me,
         QStringLiteral("Defect"),
         70,
         {}},
        {QStringLiteral("20330"),
         QStringLiteral("TBHS-330"),
         QStringLiteral("TBHS"),
         QStringLiteral("Archive old vacancies"),
         QStringLiteral("Done"),
         QStringLiteral("Low"),
         me,
         QStringLiteral("Ana Petrova"),
         QStringLiteral("Task"),
         60,
         {}},
        {QStringLiteral("50102"),
         QStringLiteral("NL-102"),
         QStringLiteral("NL"),
         QStringLiteral("Export the labour report as CSV"),
         QStringLiteral("To Do"),
         QStringLiteral("Medium"),
         QStringLiteral("Marek Novak"),
         me,
         QStringLiteral("Story"),
         55,
         {}},
        {QStringLiteral("60204"),
         QStringLiteral("PAY-204"),
         QStringLiteral("PAY"),
         QStringLiteral("Pay by QR code at the till"),
         QStringLiteral("To Do"),
         QStringLiteral("High"),
         QStringLiteral("Lena Kovacs"),
         me,
         QStringLiteral("Story"),
         52,
         {}},
        {QStringLiteral("40012"),
         QStringLiteral("OPS-12"),
         QStringLiteral("OPS"),
         QStringLiteral("Rotate the staging certificates"),
         QStringLiteral("In Progress"),
         QStringLiteral("Highest"),
         QStringLiteral("Marek Novak"),
         me,
         QStringLiteral("Task"),
         50,
         {}},
    };

    // The commits the seeded builds checked out, now that the repositories are there.
    for (SbJob& job : jobs) {
        // This runs only once the repositories exist, for every build of every job, including
        // builds that have no ref parameter.
        for (SbBuild& build : job.builds)
            recordCheckout(job, build);
    }
}

// With `keepPresets`, the first five seeded repositories (or fewer if fewer exist) stay at the
// front; without it every repository is generated from index 0.
void SandboxServer::generateRepositories(int count, int projectCount, bool keepPresets)
{
    // The named repositories of the seeded set (the presets' and the workflow samples') stay.
    QList<SbRepo> kept;
    if (keepPresets)
        kept = repos.mid(0, std::min<qsizetype>(5, repos.size()));
    repos = kept;
    for (int i = int(kept.size()); i < count; ++i) {
        // Repositories take projects in turn. With 12 projects, index 7 gives "service-007" in
        // "P07" and index 13 gives "service-013" in "P01". A project count of 0 or less puts every
        // repository in "P00".
        const int project = i % std::max(1, projectCount);
        repos.append(makeRepo(QStringLiteral("service-%1").arg(i, 3, 10, QLatin1Char('0')),
                              QStringLiteral("P%1").arg(project, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Project %1").arg(project, 2, 10, QLatin1Char('0')), 400 + i, 3));
    }
}

// Adds jobs, projects and issues to what is already there without clearing anything, so it is
// meant to follow seed.
void SandboxServer::seedScale()
{
    generateRepositories(600, 12, true);
    // The first ten generated repositories, indices 5 to 14, get 100 branches each. Each branch
    // points at commit b % 3, which is always inside their three commits.
    for (qsizetype i = 5; i < std::min<qsizetype>(15, repos.size()); ++i) {
        SbRepo& repo = repos[i];
        repo.branches.clear();
        for (int b = 0; b < 100; ++b)
            repo.branches.append({QStringLiteral("feature/branch-%1").arg(b, 3, 10, QLatin1Char('0')), b % 3});
    }
    const QString folder = QStringLiteral("com.cloudbees.hudson.plugins.folder.Folder");
    const QStringList colors{QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("yellow"),
                             QStringLiteral("notbuilt")};
    int n = 0;
    // Ten teams times ten areas times ten jobs makes 1,000 jobs, with colours taken in turn by the
    // running count n; for example n = 5 gives red.
    for (int team = 0; team < 10; ++team) {
        for (int area = 0; area < 10; ++area) {
            const QString parent = QStringLiteral("scale/team-%1/area-%2").arg(team).arg(area);
            addJob(parent, folder);
            for (int j = 0; j < 10; ++j, ++n)
                addJob(parent + QStringLiteral("/job-%1").arg(j), QStringLiteral("hudson.model.FreeStyleProject"),
                       colors.at(n % colors.size()));
        }
    }
    // One folder of 1,000 jobs, as a large team keeps them: mixed results, a few builds running.
    const QStringList services{QStringLiteral("payments-api"),    QStringLiteral("ledger-worker"),
                               QStringLiteral("auth-gateway"),    QStringLiteral("search-indexer"),
                               QStringLiteral("billing-api"),     QStringLiteral("notification-relay"),
                               QStringLiteral("catalog-service"), QStringLiteral("report-batch"),
                               QStringLiteral("profile-api"),     QStringLiteral("audit-stream")};
    const QStringList results{QStringLiteral("SUCCESS"), QStringLiteral("SUCCESS"), QStringLiteral("FAILURE"),
                              QStringLiteral("SUCCESS"), QStringLiteral("UNSTABLE")};
    for (int i = 0; i < 1000; ++i) {
        // The service name and the zero-padded index form the name: i = 12 gives
        // "scale/fleet/auth-gateway-0012".
        const QString path =
            QStringLiteral("scale/fleet/%1-%2").arg(services.at(i % services.size())).arg(i, 4, 10, QLatin1Char('0'));
        addJob(path, QStringLiteral("hudson.model.FreeStyleProject"));
        SbJob& job = jobs[path];
        SbBuild build;
        build.number = 1 + i % 90;
        build.startedMs = -4000000;
        // Durations spread pseudo-randomly from 20 s to just under 420 s; for example i = 1 gives
        // 27,919 ms.
        build.durationMs = 20000 + (i * 7919) % 400000;
        // Results repeat every five jobs, so i % 5 == 2 fails and i % 5 == 4 is unstable.
        build.result = results.at(i % results.size());
        job.builds.append(build);
        // Jobs 7, 57 and so on up to 957, twenty in all, get a second build that starts at offset
        // 0 and is numbered one above the first.
        if (i % 50 == 7) {
            SbBuild running = build;
            running.number = build.number + 1;
            running.startedMs = 0;
            running.durationMs = 10LL * 3600 * 1000; // still running for hours
            job.builds.append(running);
        }
    }
    for (int p = 0; p < 10; ++p) {
        // Keys run from SCA for p = 0 to SCJ for p = 9, with project ids 11000 to 11009.
        const QString key = QStringLiteral("SC%1").arg(QChar(QLatin1Char('A' + p)));
        projects.append(
            {QString::number(11000 + p), key, QStringLiteral("Scale project %1").arg(p), QStringLiteral("software")});
        for (int i = 1; i <= 50; ++i) {
            SbIssue issue;
            // The id joins project and number: p = 2, i = 5 gives id 500205 and key SCC-5.
            issue.id = QString::number(500000 + p * 100 + i);
            issue.key = key + QLatin1Char('-') + QString::number(i);
            issue.project = key;
            issue.summary = QStringLiteral("Generated issue %1").arg(i);
            issue.status = (i % 3 == 0) ? QStringLiteral("In Progress") : QStringLiteral("To Do");
            issue.priority = QStringLiteral("Medium");
            issue.assignee = (i % 2 == 0) ? QStringLiteral("Velm Operator") : QStringLiteral("Marek Novak");
            issue.reporter = QStringLiteral("Ana Petrova");
            issue.issueType = (i % 5 == 0) ? QStringLiteral("Bug") : QStringLiteral("Task");
            // Negative values keep the generated issues ordered by project and number in one
            // descending sequence.
            issue.updated = -(p * 100 + i);
            issues.append(issue);
        }
    }
}

// Returns the first repository with that slug, or null. The pointer becomes invalid once `repos`
// is changed.
SbRepo* SandboxServer::findRepo(const QString& slug)
{
    for (SbRepo& repo : repos) {
        if (repo.slug == slug)
            return &repo;
    }
    return nullptr;
}

// Returns the first issue with that key, or null. The pointer becomes invalid once `issues` is
// changed.
SbIssue* SandboxServer::findIssue(const QString& key)
{
    for (SbIssue& issue : issues) {
        if (issue.key == key)
            return &issue;
    }
    return nullptr;
}
