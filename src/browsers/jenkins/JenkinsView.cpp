#include "browsers/jenkins/JenkinsView.h"

#include "browsers/jenkins/JenkinsBuildDialog.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "browsers/jenkins/JenkinsConsoleDialog.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/NotificationCenter.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/ShortcutHint.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int CrumbMaxWidth = 220;

} // namespace

JenkinsView::JenkinsView(SetActiveTab setActiveTab, SelectJobForDeploy onSelectJobForDeploy, QWidget* parent)
    : JenkinsView(JenkinsState::create(), std::move(setActiveTab), std::move(onSelectJobForDeploy), parent)
{
    m_state->appear();
}

JenkinsView::JenkinsView(std::shared_ptr<JenkinsState> state, SetActiveTab setActiveTab,
                         SelectJobForDeploy onSelectJobForDeploy, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_setActiveTab(std::move(setActiveTab))
    , m_onSelectJobForDeploy(std::move(onSelectJobForDeploy))
{
    setObjectName(QStringLiteral("jenkinsView"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    build();
    connectState();
    restyle();
    refreshBreadcrumbs();
    refreshList(false);
    refreshContent();
    refreshDialogs();
}

JenkinsView::~JenkinsView()
{
    // The dialogs are sheets of this screen: they go with it, and so does the console's reading.
    // Their states may outlive it while a request finishes.
    if (m_buildDialog)
        m_buildDialog->disconnect(this);
    if (m_consoleDialog)
        m_consoleDialog->disconnect(this);
    m_state->buildDialog()->disconnect(this);
    m_state->console()->disconnect(this);
    m_state->console()->close();
    m_state->buildDialog()->close();
}

JenkinsBuildDialog* JenkinsView::buildDialog() const
{
    return m_buildDialog.data();
}

JenkinsConsoleDialog* JenkinsView::consoleDialog() const
{
    return m_consoleDialog.data();
}

// ---- construction ----

void JenkinsView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header bar: breadcrumbs, the filter and Refresh; its rule underneath is the divider.
    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("jenkinsToolbar"));
    toolbar->setProperty("frame", QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    m_crumbBar = new QWidget(toolbar);
    m_crumbBar->setObjectName(QStringLiteral("breadcrumbBar"));
    m_crumbLayout = new QHBoxLayout(m_crumbBar);
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(2);
    row->addWidget(m_crumbBar, 1);

    m_search = new SearchField(QStringLiteral("Search jobs in folder..."), toolbar);
    m_search->setObjectName(QStringLiteral("jobSearchField"));
    m_search->setFixedWidth(280);
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_refresh = new QPushButton(QStringLiteral("Refresh"), toolbar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setProperty("secondary", true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolTip(QStringLiteral("Refresh (") + ShortcutHint::command(QStringLiteral("R")) + QLatin1Char(')'));
    m_refresh->setIconSize(QSize(15, 15));
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addWidget(toolbar);

    m_notice = new InlineNotice(this);
    m_notice->setObjectName(QStringLiteral("jenkinsNotice"));
    column->addWidget(m_notice);

    m_content = new QStackedWidget(this);
    m_status = new ListStatusView(m_content);
    m_status->setObjectName(QStringLiteral("jenkinsStatus"));
    auto* listArea = new QWidget(m_content);
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(20, 14, 6, 0);
    m_list = new RowListView(listArea);
    m_list->setObjectName(QStringLiteral("jobList"));
    m_list->setUniformItemSizes(true);
    listLayout->addWidget(m_list);
    m_model = new JenkinsItemModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new JenkinsItemDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_status);
    m_content->addWidget(listArea);
    column->addWidget(m_content, 1);
}

void JenkinsView::connectState()
{
    JenkinsState* s = m_state.get();
    connect(s, &JenkinsState::itemsChanged, this, [this] {
        refreshList(true);
        refreshContent();
    });
    connect(s, &JenkinsState::navigationChanged, this, [this] {
        refreshBreadcrumbs();
        refreshList(false);
        refreshContent();
    });
    connect(s, &JenkinsState::searchQueryChanged, this, [this] {
        if (m_search->text() != m_state->searchQuery())
            m_search->setText(m_state->searchQuery());
        refreshList(false);
        refreshContent();
    });
    connect(s->buildDialog().get(), &JenkinsBuildState::changed, this, &JenkinsView::refreshDialogs);
    connect(s->console().get(), &JenkinsConsoleState::changed, this, &JenkinsView::refreshDialogs);

    connect(m_search, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSearchQuery(text); });
    connect(m_refresh, &QPushButton::clicked, this, [s] { s->refresh(); });
    connect(m_status, &ListStatusView::retryRequested, this, [s] { s->refresh(); });
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, &JenkinsView::onItemAction);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [s](const QString& name, const QVariant&) {
                if (name == Notifications::KorvaneDeploymentTriggered)
                    s->deploymentTriggered();
                else if (name == Notifications::RefreshActiveView)
                    s->refresh();
            });
    connect(&Theme::instance(), &Theme::changed, this, &JenkinsView::restyle);
}

// ---- rendering ----

void JenkinsView::refreshBreadcrumbs()
{
    // Later, not now: a crumb's own click may be what changed the folder.
    m_crumbs.clear();
    while (QLayoutItem* item = m_crumbLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QStringList labels = m_state->breadcrumbs();
    for (int i = 0; i < labels.size(); ++i) {
        const bool last = i == labels.size() - 1;
        auto* crumb = new QPushButton(m_crumbBar);
        crumb->setObjectName(i == 0 ? QStringLiteral("breadcrumbRoot") : QStringLiteral("breadcrumb"));
        crumb->setProperty("crumb", last ? QStringLiteral("current") : QStringLiteral("parent"));
        crumb->setCursor(Qt::PointingHandCursor);
        crumb->setFlat(true);
        const QString label = RowPainter::singleLine(labels.at(i), 200);
        crumb->setText(crumb->fontMetrics().elidedText(label, Qt::ElideMiddle, CrumbMaxWidth));
        if (crumb->text() != label)
            crumb->setToolTip(label);
        connect(crumb, &QPushButton::clicked, this, [this, i] { m_state->navigateToBreadcrumb(i); });
        m_crumbLayout->addWidget(crumb);
        m_crumbs.append(crumb);
        if (!last) {
            auto* separator = new QLabel(QStringLiteral("/"), m_crumbBar);
            separator->setProperty("secondary", true);
            m_crumbLayout->addWidget(separator);
        }
    }
    m_crumbLayout->addStretch(1);
    restyle();
}

void JenkinsView::refreshList(bool keepScroll)
{
    const int scroll = m_list->verticalScrollBar()->value();
    m_model->setItems(m_state->filteredItems());
    if (keepScroll) {
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(scroll);
    } else {
        m_list->scrollToTop();
    }
}

void JenkinsView::refreshContent()
{
    const JenkinsState& s = *m_state;
    if (!s.refreshFailureText().isEmpty())
        m_notice->showNotice(QStringLiteral("Could not refresh this folder; showing what was listed before: ") +
                                 s.refreshFailureText(),
                             true);
    else
        m_notice->clearNotice();

    if (s.isLoading()) {
        m_status->showLoading(QStringLiteral("Fetching items from Jenkins server..."));
        m_content->setCurrentWidget(m_status);
    } else if (s.origin() == JenkinsState::Origin::NotConnected) {
        m_status->showEmpty(QStringLiteral("lock.fill"), QStringLiteral("Jenkins is not connected"),
                            QStringLiteral("Add the Jenkins server address, user name and API token under Settings & "
                                           "Status to browse your folders and jobs."));
        m_content->setCurrentWidget(m_status);
    } else if (s.origin() == JenkinsState::Origin::Failure) {
        m_status->showFailure(QStringLiteral("Could not load this Jenkins folder"), s.failureText());
        m_content->setCurrentWidget(m_status);
    } else if (m_model->rowCount() > 0) {
        m_content->setCurrentWidget(m_list->parentWidget());
    } else {
        const QString query = s.searchQuery();
        m_status->showEmpty(QStringLiteral("folder.badge.questionmark"),
                            query.isEmpty() ? QStringLiteral("No jobs or folders found in this path")
                                            : QStringLiteral("No results matching '") +
                                                  RowPainter::singleLine(query, 200) + QLatin1Char('\''));
        m_content->setCurrentWidget(m_status);
    }
}

void JenkinsView::refreshDialogs()
{
    const auto build = m_state->buildDialog();
    if (build->isOpen() && !m_buildDialog) {
        m_buildDialog = new JenkinsBuildDialog(build, this);
        m_buildDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_buildDialog, &QDialog::finished, this, [this] {
            // Closed by "Close" or Escape: the dialog goes, and what was entered with it.
            m_buildDialog = nullptr;
            m_state->buildDialog()->close();
        });
        m_buildDialog->open();
    } else if (!build->isOpen() && m_buildDialog) {
        JenkinsBuildDialog* dialog = m_buildDialog;
        m_buildDialog = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }

    const auto console = m_state->console();
    if (console->isOpen() && !m_consoleDialog) {
        m_consoleDialog = new JenkinsConsoleDialog(console, this);
        m_consoleDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_consoleDialog, &QDialog::finished, this, [this] {
            m_consoleDialog = nullptr;
            m_state->console()->close();
        });
        m_consoleDialog->open();
    } else if (!console->isOpen() && m_consoleDialog) {
        JenkinsConsoleDialog* dialog = m_consoleDialog;
        m_consoleDialog = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void JenkinsView::restyle()
{
    const bool dark = Theme::isDark();
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColors::textPrimary(dark)));
    for (int i = 0; i < m_crumbs.size(); ++i) {
        QPushButton* crumb = m_crumbs.at(i);
        const bool last = i == m_crumbs.size() - 1;
        if (i == 0)
            crumb->setIcon(Icons::icon(QStringLiteral("house.fill"),
                                       last ? ThemeColors::textPrimary(dark) : ThemeColors::textSecondary(dark)));
    }
}

// ---- actions ----

void JenkinsView::deployJob(const JenkinsItem& item)
{
    if (m_onSelectJobForDeploy)
        m_onSelectJobForDeploy(item.path);
    // The screen switches the tab itself; the hand-off only carries the path.
    if (m_setActiveTab)
        m_setActiveTab(NavTab::Workflow);
}

void JenkinsView::onItemAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const JenkinsItem item = m_model->itemAt(index.row());
    if (action == JenkinsItemDelegate::OpenAction && item.isFolder)
        m_state->drillIntoFolder(item);
    else if (action == JenkinsItemDelegate::BuildAction && !item.isFolder)
        m_state->openBuildModal(item);
    else if (action == JenkinsItemDelegate::ConsoleAction && !item.isFolder)
        m_state->openConsole(item);
    else if (action == JenkinsItemDelegate::DeployAction && !item.isFolder)
        deployJob(item);
}
