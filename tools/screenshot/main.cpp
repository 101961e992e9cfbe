// Renders one screen of the application, in the light or dark theme, to a PNG file, for review.
//
//   QT_QPA_PLATFORM=offscreen velm-screenshot --tab Workflow --theme dark --out workflow-dark.png
//   velm-screenshot --tab Workflow --palette --out palette.png
//   velm-screenshot --deploy --out run.png          (a whole demo deployment, then the console)
//   velm-screenshot --state probe --out probe.png   (toast, probe, preview or add-preset dialog,
//                                                   or console: a console with every line tone)
//   velm-screenshot --tab Settings --sandbox --size 1280x1900 --out settings.png
//                                                   (--state export, import, imported, invalid,
//                                                   saved, problem; trayMenu on any tab)
//   velm-screenshot --state updateCopying --out copying.png
//   velm-screenshot --state updateOffer --installation bundle --out bundle-offer.png
//   velm-screenshot --tab Jira --toggle-theme --out jira-after-toggle.png
//   velm-screenshot --theme dark --focus refreshButton --out focus.png
//                                                   (the update dialog: upToDate, updateOffer,
//                                                   updateNotes, updateDownloading, updateVerifying,
//                                                   updateCopying, updateCompleted, updateFailed;
//                                                   updateHeader: the offer with the dialog closed;
//                                                   updateCheckFailed: a check whose feed does not answer)
//   velm-screenshot --tab Bitbucket --dataset scale --out repos.png
//                       (samples: Bitbucket not connected; seeded or scale: the emulator's data;
//                        failing: the emulator refuses the credentials)
//   velm-screenshot --tab Bitbucket --dataset seeded --inspector branches --out inspector.png
//   velm-screenshot --tab Jira --dataset seeded --star TBHS-340 --detail TBHS-341 --out detail.png
//                       (the Jira screen once its cards' branches are looked up; --detail opens an
//                        issue's detail dialog once its transitions are in)
//   velm-screenshot --history --state environments --out history.png
//                       (environments: the team's, read from Jenkins; environmentsLocal: this machine's)
//                       (a few demo deployments first, succeeded, failed and stopped, then the
//                        History tab: deployments, audit, environments, detail or rollback)
//   velm-screenshot --tab Jenkins --dataset seeded --folder tavro --out folder.png
//   velm-screenshot --tab Jenkins --dataset seeded --build tools/release-train --out build.png
//   velm-screenshot --tab Jenkins --dataset seeded --console tools/release-train --running --out live.png
//                       (--running queues a build of the job first and grabs while it is followed;
//                        --log-mb 200 makes every build's log that large)
//
// It runs against a throw-away home directory, so the user's own settings are never touched, or
// against a prepared one given with --home (a configuration written by hand, say).

#include "ServiceSandbox.h"
#include "app/AppDelegate.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "app/SystemTrayStatusItem.h"
#include "app/settings/DiagnosticsState.h"
#include "app/settings/ImportPresetsState.h"
#include "app/settings/SettingsState.h"
#include "app/settings/SettingsView.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "browsers/history/HistoryState.h"
#include "browsers/history/HistoryView.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/GitCorrelationCache.h"
#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "connectors/NativeJenkinsService.h"
#include "demo/DemoSettings.h"
#include "model/BitbucketCommit.h"
#include "model/NavTab.h"
#include "pipeline/DeploymentPipeline.h"
#include "pipeline/RunConsole.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/NotificationCenter.h"
#include "ui/Theme.h"
#include "update/Installation.h"
#include "update/InstalledVersion.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"
#include "workflow/LiveProbe.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include "SandboxUpdateFeed.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The settings screen in one of its states: a sheet open, an import done, a save, a wrong address.
void presentSettings(SettingsView* view, const QString& state)
{
    SettingsState* settings = view->state().get();
    if (state == QLatin1String("export"))
        settings->openExport();
    else if (state == QLatin1String("import") || state == QLatin1String("imported") ||
             state == QLatin1String("invalid")) {
        settings->openImport();
        ImportPresetsState* sheet = settings->importSheet().get();
        if (state == QLatin1String("invalid")) {
            sheet->setImportJsonText(QStringLiteral("[]"));
            sheet->importPresets();
        } else {
            sheet->setImportJsonText(
                QStringLiteral("[\n  {\n    \"id\": \"B1C9A6D4-5E1F-4C7A-9D2B-3F8E6A1C0D57\",\n    \"name\": \"Payroll "
                               "Gateway\",\n    \"repo\": \"q7lab/payroll-gateway\",\n    \"jobPath\": "
                               "\"payroll/payroll-gateway\",\n    \"defaultRef\": \"main\",\n    \"defaultJira\": "
                               "\"PAY-12\"\n  }\n]"));
            if (state == QLatin1String("imported"))
                sheet->importPresets();
        }
    } else if (state == QLatin1String("saved"))
        settings->save();
    else if (state == QLatin1String("problem")) {
        if (auto* field = view->findChild<QLineEdit*>(QStringLiteral("jenkinsBaseUrlField"))) {
            field->setText(QStringLiteral("jenkins.q7lab.internal"));
            settings->setText(SettingsState::Field::JenkinsBaseUrl, field->text());
        }
        settings->save();
    }
}

// The demo deployments behind the History pictures: successes on both zones, a build that
// fails its tests, a service that fails its health check, and a run stopped by the operator.
QList<DeploymentRequest> historyRuns(const ServiceSandbox& sandbox)
{
    struct Run
    {
        const char* project;
        const char* repo;
        const char* job;
        const char* ref;
        const char* jira;
        const char* environment;
        const char* operatorName;
    };
    const Run runs[] = {
        {"Tavro Bank (HR System API)", "q7lab/tavrobank-api-hr-app", "tavro/tavrobank-api-hr-app", "85fd35c",
         "TBHS-340", "dev", "ana.petrova"},
        {"Norvik Labor (UAT API)", "q7lab/norvik-labor-api", "norvik-labor/norvik-labor-uat/norvik-labor-api", "v1.0.4",
         "NL-102", "uat", "marek.novak"},
        {"Mobile Payment Gateway", "q7lab/payment-gateway", "payment/uat/payment-gateway", "feature/qr-pay", "PAY-204",
         "uat", "ana.petrova"},
        {"Norvik Labor (UAT Web)", "q7lab/norvik-labor-web", "norvik-labor/norvik-labor-uat/norvik-labor-web", "v1.0.2",
         "", "uat", "marek.novak"},
        {"Tavro Bank (Recruitment API)", "q7lab/tavrobank-api-recruitment", "tavro/tavrobank-api-recruitment", "master",
         "TBHS-341", "dev", "ops"},
        {"Tavro Bank (HR System API)", "q7lab/tavrobank-api-hr-app", "tavro/tavrobank-api-hr-app", "85fd35c",
         "TBHS-340", "uat", "ana.petrova"},
        {"Tavro Bank (HR System API)", "q7lab/tavrobank-api-hr-app", "tavro/tavrobank-api-hr-app", "85fd35c",
         "TBHS-340", "uat", "ops"},
    };
    QList<DeploymentRequest> requests;
    for (const Run& run : runs) {
        DeploymentRequest r;
        r.projectName = QString::fromUtf8(run.project);
        r.repositorySlug = QString::fromUtf8(run.repo);
        r.jenkinsJobPath = QString::fromUtf8(run.job);
        r.gitRef = QString::fromUtf8(run.ref);
        r.commitHash = r.gitRef;
        r.jiraIssueKey = QString::fromUtf8(run.jira);
        r.environment = QString::fromUtf8(run.environment);
        r.operatorName = QString::fromUtf8(run.operatorName);
        r.healthCheckUrl = sandbox.healthUrlForJob(r.jenkinsJobPath);
        requests.append(r);
    }
    return requests;
}

// The History screen in one of its states once the runs are in.
void presentHistory(ContentView& view, const QString& state, const QString& search)
{
    auto* history = qobject_cast<HistoryView*>(view.currentScreen());
    if (!history)
        return;
    HistoryState& s = *history->state();
    if (!search.isEmpty())
        s.setSearchQuery(search);
    if (state == QLatin1String("audit"))
        s.setSelectedTab(HistoryState::Tab::AuditTrail);
    else if (state == QLatin1String("environments"))
        s.setSelectedTab(HistoryState::Tab::Environments);
    else if (state == QLatin1String("environmentsLocal")) {
        s.setSelectedTab(HistoryState::Tab::Environments);
        s.setEnvironmentsSource(HistoryState::EnvironmentsSource::ThisMachine);
    } else if (state == QLatin1String("detail")) {
        // The newest failed run: its log ends in the failure.
        for (const DeploymentRecord& record : s.deployments()) {
            if (record.status == QLatin1String("FAILED")) {
                s.selectDeployment(record);
                break;
            }
        }
    } else if (state == QLatin1String("rollback") && s.deployments().size() > 1) {
        s.rollback(s.deployments().at(1)); // the second newest row's "Rollback"
    }
}

// Queues a build of `job` (the release train's version given), as the build dialog would.
QCoro::Task<> queueBuild(QString job)
{
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("RELEASE_VERSION"), QStringLiteral("2.5.0"));
    co_await NativeJenkinsService::shared().triggerBuild(job, parameters);
}

// A small bundle in the build-output folder, for the installation to copy.
bool stageBuiltBundle(const QString& folder)
{
    for (const SandboxUpdateFeed::Entry& entry : SandboxUpdateFeed::bundleEntries(QStringLiteral("1.0.0"), 100)) {
        const QString path = QDir(folder).filePath(entry.name);
        if (entry.type == SandboxUpdateFeed::Entry::Type::Folder) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.data) != entry.data.size())
            return false;
        file.close();
        if (entry.mode & 0100)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    return true;
}

// The update states: whether `state` names one, and the moment to grab it (once the service
// has published it).
bool isUpdateState(const QString& state)
{
    return state == QLatin1String("upToDate") || state.startsWith(QLatin1String("update"));
}

bool updateStateReached(const QString& state, const UpdateService& updates)
{
    const double progress = updates.installProgress();
    switch (updates.installStage()) {
    case UpdateInstallStage::Downloading: return state == QLatin1String("updateDownloading") && progress >= 0.35;
    case UpdateInstallStage::Verifying: return state == QLatin1String("updateVerifying") && progress >= 0.6;
    case UpdateInstallStage::Copying: return state == QLatin1String("updateCopying") && progress >= 0.725;
    case UpdateInstallStage::Completed: return state == QLatin1String("updateCompleted");
    case UpdateInstallStage::Idle:
        return state == QLatin1String("updateFailed") && updates.stepMessage().startsWith(QStringLiteral("✗"));
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velm-screenshot"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Tab title or number 1-6."), QStringLiteral("tab"),
                      QStringLiteral("Workflow")});
    parser.addOption(
        {QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"), QStringLiteral("light")});
    parser.addOption({QStringLiteral("palette"), QStringLiteral("Open the command palette.")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                      QStringLiteral("1280x860")});
    parser.addOption({QStringLiteral("deploy"), QStringLiteral("Run a demo deployment against the emulator first.")});
    parser.addOption({QStringLiteral("sandbox"), QStringLiteral("Point the settings at the emulator.")});
    parser.addOption({QStringLiteral("state"),
                      QStringLiteral("Workflow overlay: toast, probe, preview, addPreset, console."),
                      QStringLiteral("state")});
    parser.addOption({QStringLiteral("dataset"),
                      QStringLiteral("Data behind the browsers: samples, seeded, scale or failing."),
                      QStringLiteral("dataset"), QStringLiteral("samples")});
    parser.addOption({QStringLiteral("inspector"),
                      QStringLiteral("Bitbucket: open the inspector of the first repository on a tab (tags, "
                                     "commits, branches, prs)."),
                      QStringLiteral("tab")});
    parser.addOption(
        {QStringLiteral("folder"), QStringLiteral("Jenkins: the folder to open (a path)."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("build"), QStringLiteral("Jenkins: open the build dialog of this job."),
                      QStringLiteral("job")});
    parser.addOption(
        {QStringLiteral("console"), QStringLiteral("Jenkins: open the console of this job."), QStringLiteral("job")});
    parser.addOption({QStringLiteral("running"), QStringLiteral("Jenkins: queue a build of the --console job first.")});
    parser.addOption({QStringLiteral("log-mb"),
                      QStringLiteral("Jenkins: every build's log is a generated one of this size."),
                      QStringLiteral("megabytes")});
    parser.addOption({QStringLiteral("search"), QStringLiteral("Text typed into the screen's search field."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("detail"),
                      QStringLiteral("Jira: open the detail dialog of this issue once the issues are in."),
                      QStringLiteral("key")});
    parser.addOption({QStringLiteral("star"), QStringLiteral("Jira: issue keys to star first, comma-separated."),
                      QStringLiteral("keys")});
    parser.addOption({QStringLiteral("home"),
                      QStringLiteral("A prepared home directory (with its .korvane) instead of a throw-away one."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("history"),
                      QStringLiteral("Run a few demo deployments first, then show the History tab (--state audit, "
                                     "environments, environmentsLocal, detail or rollback).")});
    parser.addOption({QStringLiteral("installation"),
                      QStringLiteral("Update states: how this Velm is installed, development (the default) or "
                                     "bundle (the Debian package's dialog is --state updateFailed)."),
                      QStringLiteral("kind"), QStringLiteral("development")});
    parser.addOption({QStringLiteral("toggle-theme"),
                      QStringLiteral("Switch to the other theme just before the picture, as the header's theme "
                                     "button does (what a switch leaves behind shows).")});
    parser.addOption({QStringLiteral("focus"),
                      QStringLiteral("Give the keyboard focus to the widget of this object name before the picture."),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Output PNG file."), QStringLiteral("file")});
    parser.process(application);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }

    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home"))
                                                                            : home.path());
    // The preferences (the recorded installation) go there as well.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir(Platform::homeDirectory()).filePath(QStringLiteral(".config")));
    QTemporaryDir buildOutput;
    const QString state = parser.value(QStringLiteral("state"));
    UpdateService& updates = UpdateService::shared();
    if (isUpdateState(state)) {
        // Nothing installed yet; a fresh build staged (a development build installs nothing).
        UpdateLocations::setBuildOutputFolderOverride(buildOutput.path());
        if (state != QLatin1String("updateFailed") && !stageBuiltBundle(buildOutput.path())) {
            std::fprintf(stderr, "could not stage a bundle\n");
            return 1;
        }
        updates.setOwnVersionForTests(InstalledVersion{
            state == QLatin1String("upToDate") ? QStringLiteral("1.1.0") : QStringLiteral("1.0.0"), 100});
    }
    ServiceSandbox sandbox;
    bool sandboxStarted = false;
    const bool history = parser.isSet(QStringLiteral("history"));
    const bool deploy = parser.isSet(QStringLiteral("deploy")) || history;
    const QString dataset = parser.value(QStringLiteral("dataset"));
    if (deploy || parser.isSet(QStringLiteral("sandbox")) || dataset != QLatin1String("samples")) {
        if (dataset == QLatin1String("scale"))
            sandbox.loadScaleDataset();
        if (dataset == QLatin1String("failing")) {
            SandboxFault refused;
            refused.kind = SandboxFault::Kind::Status;
            refused.status = 401;
            sandbox.setFault(QStringLiteral("/bitbucket/"), refused);
            sandbox.setFault(QStringLiteral("/jenkins/"), refused);
            sandbox.setFault(QStringLiteral("/jira/"), refused);
        }
        if (!sandbox.start()) {
            std::fprintf(stderr, "the service emulator could not start\n");
            return 1;
        }
        DemoSettings::applyEndpoints(sandbox.endpoints(), SettingsStore::shared());
        sandboxStarted = true;
    }
    if (isUpdateState(state) && parser.value(QStringLiteral("installation")) == QLatin1String("bundle")) {
        // Installed as a bundle under the home: the emulator's feed offers a newer bundle.
        if (!sandboxStarted && !sandbox.start()) {
            std::fprintf(stderr, "the service emulator could not start\n");
            return 1;
        }
        sandboxStarted = true;
        SandboxUpdateFeed& feed = sandbox.updateFeed();
        feed.publish(QStringLiteral("1.1.0"), 110, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.1.0"), 110));
        SettingsStore::shared().setUpdatePublicKey(feed.publicKeyText());
        SettingsStore::shared().setAppcastFeedUrl(sandbox.updateFeedUrl());
        Installation installed;
        installed.kind = Installation::Kind::UserBundle;
        installed.bundle = UpdateLocations::installedBundle();
        installed.executable = UpdateLocations::bundleExecutable(installed.bundle);
        updates.setInstallationForTests(installed);
    }
    if (state == QLatin1String("updateFailed")) {
        // The Debian package's path where PackageKit cannot be reached: the dialog names the
        // command that installs the downloaded package by hand.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velm-screenshot-system-bus");
        if (!sandboxStarted && !sandbox.start()) {
            std::fprintf(stderr, "the service emulator could not start\n");
            return 1;
        }
        SandboxUpdateFeed& feed = sandbox.updateFeed();
        feed.publish(QStringLiteral("1.1.0"), 110, SandboxUpdateFeed::bundleEntries(QStringLiteral("1.1.0"), 110));
        QJsonObject document = QJsonDocument::fromJson(feed.feedDocument()).object();
        QJsonObject package;
        for (const char* key : {"url", "sha256", "size"})
            package.insert(QLatin1String(key), document.take(QLatin1String(key)));
        document.insert(QStringLiteral("artifacts"), QJsonObject{{QStringLiteral("deb"), package}});
        feed.setFeedDocument(QJsonDocument(document).toJson());
        SettingsStore::shared().setUpdatePublicKey(feed.publicKeyText());
        SettingsStore::shared().setAppcastFeedUrl(sandbox.updateFeedUrl());
        Installation installed;
        installed.kind = Installation::Kind::DebianPackage;
        installed.executable = QStringLiteral("/usr/bin/velm");
        installed.packageVersion = QStringLiteral("1.0.0-1");
        updates.setInstallationForTests(installed);
    }
    if (deploy) {
        QList<ProjectPreset> presets = SettingsStore::shared().presets();
        for (ProjectPreset& preset : presets)
            preset.healthCheckUrl = sandbox.healthUrl();
        SettingsStore::shared().setPresets(presets);
        sandbox.setBuildDuration(std::chrono::milliseconds(300));
        Waits::setScaleForTests(0.05); // a quick run for the picture
    }

    SettingsStore::shared().setThemeMode(
        parser.value(QStringLiteral("theme")).compare(QStringLiteral("dark"), Qt::CaseInsensitive) == 0
            ? ThemeMode::Dark
            : ThemeMode::Light);
    Theme::apply(application);

    const QString tabText = parser.value(QStringLiteral("tab"));
    std::optional<NavTab> tab = NavTabs::fromRawValue(tabText);
    bool isNumber = false;
    const int number = tabText.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= 6)
        tab = NavTabs::allCases().at(number - 1);
    if (!tab) {
        std::fprintf(stderr, "unknown tab: %s\n", qPrintable(tabText));
        return 2;
    }

    if (parser.isSet(QStringLiteral("star"))) {
        const QStringList keys = parser.value(QStringLiteral("star")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        Preferences().setStarredJiraKeys(QSet<QString>(keys.begin(), keys.end()));
    }

    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    ContentView view;
    view.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1280,
                size.value(1).toInt() > 0 ? size.value(1).toInt() : 860);
    AppDelegate delegate(view, std::make_unique<SystemTrayStatusItem>());
    delegate.applicationDidFinishLaunching();
    view.show();
    view.state().setActiveTab(history ? NavTab::Workflow : *tab);
    if (parser.isSet(QStringLiteral("palette")))
        view.state().setCommandPaletteOpen(true);

    if (auto* workflow = qobject_cast<WorkflowView*>(view.currentScreen()); workflow && !state.isEmpty()) {
        if (state == QLatin1String("toast"))
            workflow->presentToast(QStringLiteral("Loaded: Norvik Labor API (v1.0.4)"));
        else if (state == QLatin1String("probe")) {
            LiveProbeResult result;
            result.statusCode = 200;
            result.latencyMs = 84;
            result.body = QStringLiteral("{\n    \"status\": \"UP\",\n    \"version\": \"1.0.4\"\n}");
            result.receivedBytes = 48;
            workflow->presentProbe(QStringLiteral("https://api.example.test/health"), result);
        } else if (state == QLatin1String("preview"))
            workflow->presentChangePreview(
                {BitbucketCommit{QStringLiteral("85fd35c1d2e3"), QStringLiteral("85fd35c"),
                                 QStringLiteral("Fix payroll rounding for part-time contracts"),
                                 QStringLiteral("Ana Petrova"), QStringLiteral("2026-12-10T09:12:44+00:00")},
                 BitbucketCommit{QStringLiteral("4be07a9f0c11"), QStringLiteral("4be07a9"),
                                 QStringLiteral("Bump API client to 2.3"), QStringLiteral("Marek Novak"),
                                 QStringLiteral("2026-12-09T16:40:02+00:00")}},
                false);
        else if (state == QLatin1String("addPreset"))
            workflow->presentAddPreset();
        else if (state == QLatin1String("console")) {
            // One line of each console tone, an error line quoting a success word, and a long line.
            for (const char* line : {"[Bitbucket] Marking Commit 85fd35c as INPROGRESS...",
                                     "[Bitbucket] WARNING: Marking the commit SUCCESSFUL failed (HTTP 404 Not Found).",
                                     "[Jenkins] ERROR: Build #44 finished with FAILURE.",
                                     "[Velm] ERROR: the deployment record could not be saved (COMPLETE write refused)",
                                     "[HealthCheck] GET http://127.0.0.1:35009/health answered 200 OK",
                                     "=== ORCHESTRATION COMPLETED SUCCESSFULLY (#43) ==="})
                workflow->state()->console().append(QString::fromUtf8(line));
            workflow->state()->console().append(QStringLiteral("[Jenkins] | ") + QString(400, QLatin1Char('=')) +
                                                QStringLiteral(" end of a long line"));
        }
    }

    auto* settingsView = qobject_cast<SettingsView*>(view.currentScreen());
    if (settingsView && !state.isEmpty())
        presentSettings(settingsView, state);
    // Where the desktop has no tray, the status menu is built anyway to be drawn.
    if (state == QLatin1String("trayMenu") && !delegate.statusMenu())
        delegate.updateStatusBarMenu();
    auto* bitbucket = qobject_cast<BitbucketView*>(view.currentScreen());
    if (bitbucket && parser.isSet(QStringLiteral("search")))
        bitbucket->state()->setRepoSearchQuery(parser.value(QStringLiteral("search")));
    const QString inspectorTab = parser.value(QStringLiteral("inspector"));
    auto* jenkins = qobject_cast<JenkinsView*>(view.currentScreen());
    const QString consoleJob = parser.value(QStringLiteral("console"));
    if (jenkins) {
        const auto screen = jenkins->state();
        if (parser.isSet(QStringLiteral("search")))
            screen->setSearchQuery(parser.value(QStringLiteral("search")));
        QString path;
        for (const QString& name : parser.value(QStringLiteral("folder")).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + name;
            JenkinsItem folder;
            folder.name = name;
            folder.path = path;
            folder.isFolder = true;
            screen->drillIntoFolder(folder);
        }
        if (parser.isSet(QStringLiteral("log-mb")))
            sandbox.setBuildConsoleSize(parser.value(QStringLiteral("log-mb")).toLongLong() * 1024 * 1024);
        if (parser.isSet(QStringLiteral("running")) && !consoleJob.isEmpty()) {
            // A build that writes its log over 20 s, started at once, so the console has lines to follow.
            sandbox.setQuietPeriod(std::chrono::milliseconds(10));
            sandbox.setJobBuildDuration(consoleJob, std::chrono::seconds(20));
            detach(queueBuild(consoleJob));
        }
    }
    auto* jira = qobject_cast<JiraView*>(view.currentScreen());
    if (jira && parser.isSet(QStringLiteral("search")))
        jira->state()->setSearchQuery(parser.value(QStringLiteral("search")));
    const QString detailKey = parser.value(QStringLiteral("detail"));

    const QString out = parser.value(QStringLiteral("out"));
    int exitCode = 0;
    auto prepared = std::make_shared<bool>(false);
    std::function<void()> grab;
    grab = [&, prepared] {
        // The last steps before the picture: another theme, the focus somewhere; then a moment
        // for the window to repaint.
        if (!*prepared && (parser.isSet(QStringLiteral("toggle-theme")) || parser.isSet(QStringLiteral("focus")))) {
            *prepared = true;
            if (parser.isSet(QStringLiteral("toggle-theme"))) {
                SettingsStore& settings = SettingsStore::shared();
                settings.setThemeMode(settings.themeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
                Theme::apply(application);
            }
            if (parser.isSet(QStringLiteral("focus"))) {
                view.activateWindow();
                if (auto* target = view.findChild<QWidget*>(parser.value(QStringLiteral("focus"))))
                    target->setFocus(Qt::TabFocusReason);
                else
                    std::fprintf(stderr, "no widget named %s\n", qPrintable(parser.value(QStringLiteral("focus"))));
            }
            QTimer::singleShot(300, &application, grab);
            return;
        }
        // Dialogs are windows of their own: grab the screen, then paint the open dialog over it.
        QPixmap picture = view.grab();
        if (state == QLatin1String("trayMenu") && delegate.statusMenu()) {
            QMenu* menu = delegate.statusMenu();
            menu->adjustSize();
            QPainter painter(&picture);
            painter.drawPixmap(picture.width() - menu->width() - 24, 8, menu->grab());
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &view && window->isVisible() && window->isWindow()) {
                QPainter painter(&picture);
                const QPixmap dialog = window->grab();
                painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2,
                                   dialog);
            }
        }
        if (!picture.save(out)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
            exitCode = 1;
        }
        QApplication::quit();
    };
    if (history) {
        // One run after the other; the sixth is stopped while Jenkins still queues it.
        const QList<DeploymentRequest> runs = historyRuns(sandbox);
        auto next = std::make_shared<int>(0);
        auto startNext = [&, runs, next] {
            if (*next >= runs.size()) {
                view.state().setActiveTab(parser.isSet(QStringLiteral("tab")) ? *tab : NavTab::History);
                presentHistory(view, state, parser.value(QStringLiteral("search")));
                QTimer::singleShot(600, &application, grab);
                return;
            }
            const int index = (*next)++;
            sandbox.setQueuePollsBeforeStart(index == 5 ? 1000000 : 1);
            DeploymentPipeline::shared().start(runs.at(index));
            if (index == 5)
                QTimer::singleShot(400, &application, [] { DeploymentPipeline::shared().stop(); });
        };
        QObject::connect(&DeploymentPipeline::shared(), &DeploymentPipeline::runFinished, &application,
                         [startNext] { QTimer::singleShot(100, QCoreApplication::instance(), startNext); });
        QTimer::singleShot(300, &application, startNext);
    } else if (isUpdateState(state)) {
        // A feed nobody answers at: the check fails and the dialog says why.
        if (state == QLatin1String("updateCheckFailed"))
            SettingsStore::shared().setAppcastFeedUrl(QStringLiteral("http://127.0.0.1:9/appcast.json"));
        updates.startCheck(true, false);
        if (state == QLatin1String("updateNotes")) {
            QTimer::singleShot(300, &application, [&] {
                if (auto* notesTab = view.findChild<QAbstractButton*>(QStringLiteral("notesTabButton")))
                    notesTab->click();
            });
        } else if (state == QLatin1String("updateHeader")) {
            QTimer::singleShot(300, &application, [&] { updates.setShowUpdateDialog(false); });
        }
        const bool installing = state != QLatin1String("upToDate") && state != QLatin1String("updateOffer") &&
                                state != QLatin1String("updateNotes") && state != QLatin1String("updateHeader") &&
                                state != QLatin1String("updateCheckFailed");
        if (installing) {
            QTimer::singleShot(300, &application, [&] { updates.startInstallation(); });
            auto grabbed = std::make_shared<bool>(false);
            QObject::connect(&updates, &UpdateService::changed, &application, [&, grabbed] {
                if (*grabbed || !updateStateReached(state, updates))
                    return;
                *grabbed = true;
                // After the dialog has laid out what the service published; a stage in progress
                // moves on within 40 ms, a finished one stays.
                const bool finished = !UpdateInstallStages::isRunning(updates.installStage());
                QTimer::singleShot(finished ? 300 : 0, &application, grab);
            });
        } else {
            QTimer::singleShot(900, &application, grab);
        }
    } else if (deploy) {
        QObject::connect(&DeploymentPipeline::shared(), &DeploymentPipeline::runFinished, &application,
                         [&] { QTimer::singleShot(400, &application, grab); });
        QTimer::singleShot(300, &application,
                           [] { NotificationCenter::instance().post(Notifications::TriggerWorkflowDeploy); });
    } else if (settingsView) {
        // The health check first: grab once it has answered.
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, &application, [&, poll] {
            if (settingsView->state()->diagnostics()->isPinging())
                return;
            poll->stop();
            QTimer::singleShot(300, &application, grab);
        });
        poll->start(100);
    } else if (jenkins) {
        // Once the folder is in, open the dialog asked for; grab when it has what it shows.
        auto* poll = new QTimer(&application);
        const QString buildJob = parser.value(QStringLiteral("build"));
        const bool running = parser.isSet(QStringLiteral("running"));
        QObject::connect(poll, &QTimer::timeout, &application, [&, poll, buildJob, running] {
            const auto screen = jenkins->state();
            if (screen->isLoading())
                return;
            JenkinsItem job;
            job.path = buildJob.isEmpty() ? consoleJob : buildJob;
            job.name = job.path.section(QLatin1Char('/'), -1);
            if (!buildJob.isEmpty()) {
                const auto build = screen->buildDialog();
                if (!build->isOpen()) {
                    screen->openBuildModal(job);
                    return;
                }
                if (build->isLoadingDetails())
                    return;
            } else if (!consoleJob.isEmpty()) {
                const auto console = screen->console();
                if (!console->isOpen()) {
                    screen->openConsole(job);
                    return;
                }
                const bool settled = console->phase() == JenkinsConsoleState::Phase::Finished ||
                                     console->phase() == JenkinsConsoleState::Phase::Failed ||
                                     console->phase() == JenkinsConsoleState::Phase::NoBuilds;
                const bool following = console->isLive() && console->lines()->rowCount() > 40;
                if (running ? !following : !settled)
                    return;
            }
            poll->stop();
            QTimer::singleShot(400, &application, grab);
        });
        QTimer::singleShot(running ? 6000 : 300, poll, qOverload<>(&QTimer::start));
    } else if (bitbucket && !inspectorTab.isEmpty()) {
        // Once the repositories are in, open the first one's inspector; grab when its lists are.
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, &application, [&, poll] {
            const auto screen = bitbucket->state();
            const auto inspector = screen->inspector();
            if (screen->isLoading() || screen->repos().isEmpty())
                return;
            if (!inspector->isOpen()) {
                inspector->setInspectorTab(inspectorTab);
                screen->openInspector(screen->repos().first());
                return;
            }
            if (inspector->isDetailLoading())
                return;
            poll->stop();
            QTimer::singleShot(300, &application, grab);
        });
        poll->start(50);
    } else if (jira) {
        // Grab once the issues are in, the cards in view have their branches looked up and, with
        // --detail, that issue's dialog lists its transitions.
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, &application, [&, poll] {
            const auto screen = jira->state();
            if (screen->isLoading())
                return;
            for (const JiraIssue& issue : screen->filteredIssues()) {
                if (screen->correlation()->isWaiting(issue.key))
                    return;
            }
            if (!detailKey.isEmpty()) {
                const auto detail = screen->detail();
                if (!detail->isOpen()) {
                    const auto issue = screen->issue(detailKey);
                    if (!issue) {
                        std::fprintf(stderr, "no issue %s listed\n", qPrintable(detailKey));
                        exitCode = 2;
                        poll->stop();
                        QApplication::quit();
                        return;
                    }
                    screen->openTransitions(*issue);
                    return;
                }
                if (detail->isTransitionLoading())
                    return;
            }
            poll->stop();
            QTimer::singleShot(400, &application, grab);
        });
        QTimer::singleShot(300, poll, qOverload<>(&QTimer::start));
    } else if (bitbucket) {
        // Grab once the repositories are in (the scale data set takes a moment).
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, &application, [&, poll] {
            if (bitbucket->state()->isLoading())
                return;
            poll->stop();
            QTimer::singleShot(400, &application, grab);
        });
        QTimer::singleShot(300, poll, qOverload<>(&QTimer::start));
    } else {
        // Let layouts, fades and first loads settle before grabbing.
        QTimer::singleShot(700, &application, grab);
    }
    QApplication::exec();
    return exitCode;
}
