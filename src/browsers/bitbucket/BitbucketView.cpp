#include "browsers/bitbucket/BitbucketView.h"

#include "browsers/bitbucket/BitbucketPalette.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/RepoCardDelegate.h"
#include "browsers/bitbucket/RepoInspectorDialog.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "ui/BrowserToolbar.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/ListStatusView.h"
#include "ui/MotionCurve.h"
#include "ui/NotificationCenter.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SheetFollower.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int SidebarWidth = 270;
constexpr int StarMoveMs = 150;

QLabel* iconLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(20, 20);
    return label;
}

} // namespace

BitbucketView::BitbucketView(SendToWorkflow onSendToWorkflow, QWidget* parent)
    : BitbucketView(BitbucketState::create(), std::move(onSendToWorkflow), parent)
{
    m_state->appear();
}

BitbucketView::BitbucketView(std::shared_ptr<BitbucketState> state, SendToWorkflow onSendToWorkflow, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_onSendToWorkflow(std::move(onSendToWorkflow))
{
    setObjectName(QStringLiteral("bitbucketView"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    build();
    connectState();
    restyle();
    refreshAll();
}

BitbucketView::~BitbucketView()
{
    // The inspector's state outlives this screen while a load runs; the sheet does not.
    if (m_inspector)
        m_inspector->disconnect(this);
}

RepoInspectorDialog* BitbucketView::inspectorDialog() const
{
    return m_inspector.data();
}

// ---- construction ----

void BitbucketView::build()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    m_notice = new InlineNotice(main);
    m_notice->setObjectName(QStringLiteral("repoNotice"));
    column->addWidget(m_notice);

    m_content = new QStackedWidget(main);
    m_status = new ListStatusView(m_content);
    m_status->setObjectName(QStringLiteral("repoStatus"));
    auto* listArea = new QWidget(m_content);
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(20, 16, 6, 0);
    m_list = new RowListView(listArea);
    listLayout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("repoList"));
    m_model = new RepoListModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new RepoCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // A star re-sorts the list; the cards ease to their new places.
    m_list->enableRowMoves(RepoListModel::IdentityRole, MotionCurve::easeInOut(StarMoveMs));
    m_content->addWidget(m_status);
    m_content->addWidget(listArea);
    column->addWidget(m_content, 1);
    layout->addWidget(main, 1);
}

QWidget* BitbucketView::buildSidebar()
{
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("projectSidebar"));
    sidebar->setProperty("frame", QStringLiteral("sidebar"));
    sidebar->setFixedWidth(SidebarWidth);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(10, 16, 10, 10);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_projectsIcon = iconLabel(sidebar, QStringLiteral("projectsIcon"));
    auto* title = new QLabel(QStringLiteral("PROJECTS"), sidebar);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(titleFont);
    m_projectCount = new QLabel(sidebar);
    m_projectCount->setObjectName(QStringLiteral("projectCountLabel"));
    m_projectCount->setProperty("secondary", true);
    header->addWidget(m_projectsIcon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_projectCount);
    layout->addLayout(header);

    m_projectSearch = new SearchField(QStringLiteral("Search projects..."), sidebar);
    m_projectSearch->setObjectName(QStringLiteral("projectSearchField"));
    layout->addWidget(m_projectSearch);

    m_sidebar = new SidebarList(sidebar);
    m_sidebar->setObjectName(QStringLiteral("projectList"));
    layout->addWidget(m_sidebar, 1);
    return sidebar;
}

QWidget* BitbucketView::buildToolbar()
{
    m_toolbar = new BrowserToolbar(QStringLiteral("repo"), QStringLiteral("Search repos in project..."), 280, this);
    m_repoSearch = m_toolbar->searchField();
    m_refresh = m_toolbar->refreshButton();
    return m_toolbar;
}

void BitbucketView::connectState()
{
    BitbucketState* s = m_state.get();
    connect(s, &BitbucketState::reposChanged, this, &BitbucketView::refreshAll);
    connect(s, &BitbucketState::filtersChanged, this, [this] {
        refreshSidebar();
        refreshHeader();
        refreshList(false);
        refreshContent();
    });
    connect(s, &BitbucketState::starsChanged, this, [this] {
        refreshSidebar();
        refreshList(true);
        refreshContent();
    });
    connect(s, &BitbucketState::sendToWorkflowRequested, this, [this](const QString& slug, const QString& ref) {
        if (m_onSendToWorkflow)
            m_onSendToWorkflow(slug, ref);
    });
    connect(s->inspector().get(), &RepoInspectorState::changed, this, &BitbucketView::refreshInspector);

    connect(m_projectSearch, &QLineEdit::textChanged, this,
            [s](const QString& text) { s->setProjectSearchQuery(text); });
    connect(m_repoSearch, &QLineEdit::textChanged, this, [s](const QString& text) { s->setRepoSearchQuery(text); });
    connect(m_sidebar, &SidebarList::entryChosen, this, [s](const QString& value) { s->setSelectedProject(value); });
    connect(m_refresh, &QPushButton::clicked, this, [s] { s->refresh(); });
    connect(m_status, &ListStatusView::retryRequested, this, [s] { s->refresh(); });
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, &BitbucketView::onRepoAction);
    // Return on the current card opens its inspector.
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& index) { onRepoAction(index, RepoCardDelegate::InspectAction); });
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [s](const QString& name, const QVariant&) {
                if (name == Notifications::RefreshActiveView)
                    s->refresh();
            });
    connect(&Theme::instance(), &Theme::changed, this, &BitbucketView::restyle);
}

// ---- rendering ----

void BitbucketView::refreshAll()
{
    m_delegate->setWorkspace(m_state->workspace());
    refreshSidebar();
    refreshHeader();
    refreshList(false);
    refreshContent();
}

void BitbucketView::refreshSidebar()
{
    const BitbucketState& s = *m_state;
    m_projectCount->setText(QString::number(s.projectGroups().size()) + QStringLiteral(" Projects"));
    if (m_projectSearch->text() != s.projectSearchQuery())
        m_projectSearch->setText(s.projectSearchQuery());

    QList<SidebarEntry> entries;
    entries.append({BitbucketState::StarredProjects, QStringLiteral("⭐️ Starred Repos"),
                    QStringLiteral("Quick access to pinned repos"), QStringLiteral("star.fill"), QString(),
                    s.starredRepoSlugs().size(), BitbucketPalette::star()});
    entries.append({BitbucketState::AllProjects, QStringLiteral("All Projects"),
                    QStringLiteral("Show all workspace repositories"), QStringLiteral("square.stack.3d.up.fill"),
                    QString(), s.repos().size(), QColor()});
    for (const BitbucketProjectGroup& group : s.filteredProjectGroups())
        entries.append({group.key, group.name, QStringLiteral("Key: ") + group.key, QString(),
                        group.key.left(3).toUpper(), group.repoCount, QColor()});
    m_sidebar->sidebarModel()->setEntries(entries);
    m_sidebar->sidebarModel()->setSelectedValue(s.selectedProject());
}

void BitbucketView::refreshHeader()
{
    const BitbucketState& s = *m_state;
    if (s.selectedProject() == BitbucketState::AllProjects) {
        m_toolbar->setTitle(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("All Projects"), QString());
    } else if (const auto group = s.selectedGroup()) {
        m_toolbar->setTitle(QStringLiteral("folder.fill"), RowPainter::singleLine(group->name, 120),
                            QLatin1Char('[') + RowPainter::singleLine(group->key, 40) + QLatin1Char(']'));
    } else {
        m_toolbar->setTitle(QString(), QString(), QString());
    }
    m_toolbar->setSubtitle(QStringLiteral("Bitbucket Workspace: ") + s.workspace() + QStringLiteral(" • ") +
                           QString::number(s.displayedCount()) + QStringLiteral(" Repositories Available"));
    if (m_repoSearch->text() != s.repoSearchQuery())
        m_repoSearch->setText(s.repoSearchQuery());
}

void BitbucketView::refreshList(bool keepScroll)
{
    const int scroll = m_list->verticalScrollBar()->value();
    m_model->setRows(RepoListModel::rowsFor(*m_state));
    if (keepScroll) {
        // Lay the rows out now, so the old position is still within the scroll range.
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(scroll);
    } else {
        m_list->scrollToTop();
    }
}

void BitbucketView::refreshContent()
{
    const BitbucketState& s = *m_state;
    if (s.origin() == BitbucketState::Origin::Samples)
        m_notice->showNotice(QStringLiteral("These are sample repositories: Bitbucket is not connected. Add the "
                                            "workspace, user name and API token under Settings & Status to list "
                                            "your own."));
    else if (s.origin() == BitbucketState::Origin::Workspace && !s.failureText().isEmpty())
        m_notice->showNotice(QStringLiteral("Showing the ") + QString::number(s.repos().size()) +
                                 QStringLiteral(" repositories read before the load failed: ") + s.failureText(),
                             true);
    else
        m_notice->clearNotice();

    if (s.isLoading()) {
        m_status->showLoading(QStringLiteral("Querying Bitbucket Cloud repositories..."));
        m_content->setCurrentWidget(m_status);
    } else if (s.origin() == BitbucketState::Origin::Failure) {
        m_status->showFailure(QStringLiteral("Could not load the Bitbucket repositories"), s.failureText());
        m_content->setCurrentWidget(m_status);
    } else if (m_model->rowCount() > 0) {
        m_content->setCurrentWidget(m_list->parentWidget());
    } else {
        m_status->showEmpty(QStringLiteral("shippingbox"), QStringLiteral("No repositories found in this project."),
                            QStringLiteral("Check your Bitbucket workspace credentials or try searching another "
                                           "keyword."));
        m_content->setCurrentWidget(m_status);
    }
}

void BitbucketView::refreshInspector()
{
    const auto inspector = m_state->inspector();
    SheetFollower::follow<RepoInspectorDialog>(
        this, m_inspector, inspector->isOpen(), [this, inspector] { return new RepoInspectorDialog(inspector, this); },
        // Closed by "Close" or Escape: the inspector's repository goes with it.
        [this] { m_state->inspector()->close(); });
}

void BitbucketView::restyle()
{
    const bool dark = Theme::isDark();
    m_projectsIcon->setPixmap(Icons::pixmap(QStringLiteral("folder.badge.gearshape"), ThemeColors::textSecondary(dark),
                                            18, devicePixelRatioF()));
}

void BitbucketView::onRepoAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid() || m_model->rowAt(index.row()).kind != RepoListModel::RowKind::Repo)
        return;
    const BitbucketRepo repo = m_model->rowAt(index.row()).repo;
    if (action == RepoCardDelegate::StarAction)
        m_list->animateChange(RepoListModel::repoIdentity(repo.slug),
                              [this, slug = repo.slug] { m_state->toggleStar(slug); });
    else if (action == RepoCardDelegate::InspectAction)
        m_state->openInspector(repo);
    else if (action == RepoCardDelegate::DeployAction && m_onSendToWorkflow)
        m_onSendToWorkflow(repo.slug, repo.defaultBranch);
}
