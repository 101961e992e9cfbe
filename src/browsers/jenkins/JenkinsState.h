#pragma once

#include "connectors/ServiceError.h"
#include "model/JenkinsItem.h"
#include "ui/ListContent.h"
#include "ui/LoadSequence.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class CancellableWait;
class JenkinsBuildState;
class JenkinsConsoleState;
class SettingsStore;

// The state of the Jenkins screen: the folder shown (its path and breadcrumbs), its folders and
// jobs as last loaded (or why they could not be), the name filter, and the short reload loop that
// follows a deployment or a queued build. Owns the build dialog's and the console's states.
// Owned through std::shared_ptr, so a load or a reload loop still running when the screen is
// dropped lands here harmlessly.
class JenkinsState : public QObject, public std::enable_shared_from_this<JenkinsState>
{
    Q_OBJECT

public:
    // Where `items()` came from.
    enum class Origin {
        Server,       // the server's answer for the current folder (possibly no items)
        NotConnected, // no server address or credentials: nothing was asked
        Failure,      // the load failed: no items, and why
    };

    static const QString RootLabel; // "Root"

    // The reload loop: six reloads, three seconds apart.
    static constexpr int PollCount = 6;
    static constexpr std::chrono::milliseconds PollInterval{3000};

    static std::shared_ptr<JenkinsState> create();
    static std::shared_ptr<JenkinsState> create(SettingsStore& settings);
    ~JenkinsState() override;

    // What the screen does once per build: load the current folder.
    void appear();
    // The screen went: the reload loop ends, loads still running are not shown, and nothing
    // starts another reload until the next appear().
    void disappear();
    // The Refresh button and Ctrl+R: load the current folder again, the spinner showing.
    void refresh();
    // Loads the children of `path` into items() (while `path` is still the folder shown). A
    // visible load shows the spinner; a background one (the reload loop, a notification) keeps the
    // list in place and, should it fail, keeps the items and says so in refreshFailureText().
    QCoro::Task<> loadItems(QString path, bool visible = true);
    // Where a load of `path` ends: the connector's answer becomes the items or the failure shown.
    void presentItems(const QString& path, const Result<QList<JenkinsItem>>& result, bool visible = true);

    // Whether a server address and both credential halves are set.
    bool isConfigured() const;

    QString currentPath() const { return m_currentPath; }
    const QStringList& breadcrumbs() const { return m_breadcrumbs; }
    const QList<JenkinsItem>& items() const { return m_items; }
    Origin origin() const { return m_origin; }
    // Why the folder could not be listed; empty unless origin() is Failure.
    QString failureText() const { return m_failureText; }
    // Why the last background reload failed while the items stayed; empty once one succeeds.
    QString refreshFailureText() const { return m_refreshFailureText; }
    // A visible load of the folder shown is running.
    bool isLoading() const { return m_loads.isLoading(); }

    // What the screen shows in its list area, and the line above it.
    ListContent listContent() const;
    std::optional<ScreenNotice> notice() const;

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    // The items the screen lists: every item whose name contains the query (untrimmed, any
    // case), or all of them while the query is blank (spaces and tabs only).
    QList<JenkinsItem> filteredItems() const;
    static bool matchesQuery(const QString& name, const QString& query);

    void drillIntoFolder(const JenkinsItem& item);
    // Back up to the breadcrumb at `index` (0 is "Root"); the last one reloads the folder.
    void navigateToBreadcrumb(int index);

    // A deployment ran or a build was queued somewhere: reload now, then start the reload loop.
    void deploymentTriggered();
    // (Re)starts the reload loop: a loop already running ends at once, without loading again.
    void startAutoPolling();
    int pollLoopsRunning() const { return m_pollLoopsRunning; }

    std::shared_ptr<JenkinsBuildState> buildDialog() const { return m_build; }
    std::shared_ptr<JenkinsConsoleState> console() const { return m_console; }
    void openBuildModal(const JenkinsItem& item);
    void openConsole(const JenkinsItem& item);

signals:
    // The items, where they came from or the loading flag changed.
    void itemsChanged();
    // The folder shown changed (path and breadcrumbs).
    void navigationChanged();
    void searchQueryChanged();

private:
    explicit JenkinsState(SettingsStore& settings);
    void navigateTo(const QString& path, const QStringList& breadcrumbs);
    QCoro::Task<> reloadThenPoll();
    QCoro::Task<> pollLoop(std::shared_ptr<CancellableWait> wait);

    SettingsStore& m_settings;
    std::shared_ptr<JenkinsBuildState> m_build;
    std::shared_ptr<JenkinsConsoleState> m_console;

    QString m_currentPath;
    QStringList m_breadcrumbs{RootLabel};
    QList<JenkinsItem> m_items;
    Origin m_origin = Origin::Server;
    QString m_failureText;
    QString m_refreshFailureText;
    QString m_searchQuery;

    // Only the newest load's answer is shown, and only for the folder shown, so a late answer
    // never replaces the current folder. Background reloads do not count as loading.
    LoadSequence m_loads;
    bool m_gone = false; // between disappear() and appear()

    std::shared_ptr<CancellableWait> m_pollWait; // the running loop's wait
    int m_pollLoopsRunning = 0;
};
