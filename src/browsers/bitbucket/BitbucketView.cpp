/*
 * The Bitbucket screen's widgets: a project sidebar, a toolbar with a repository search, and a
 * card list, all kept in step with a shared BitbucketState through its signals. A repository
 * change redraws everything. A filter change redraws the sidebar, header, list and content without
 * keeping the scroll position. A star change keeps the scroll position and leaves the header
 * alone. Search text, sidebar choices and card actions go into the state, which signals back. The
 * inspector sheet is created or dropped to follow the inspector state's open flag.
 */
#include "browsers/bitbucket/BitbucketView.h"

#include "browsers/bitbucket/BitbucketPalette.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/RepoCardDelegate.h"
#include "browsers/bitbucket/RepoInspectorDialog.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "ui/Accessible.h"
#include "ui/BrowserToolbar.h"
#include "ui/MotionCurve.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SheetFollower.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"

#include <QLabel>

namespace {

// Milliseconds the eased row move lasts after a star re-sorts the cards; passed to
// MotionCurve::easeInOut in build().
constexpr int StarMoveMs = 150;

} // namespace

BitbucketView::BitbucketView(SendToWorkflow onSendToWorkflow, QWidget* parent)
    : BitbucketView(BitbucketState::create(), std::move(onSendToWorkflow), parent)
{
    // Only this constructor loads. It runs after the delegated constructor has built the widgets
    // and connected reposChanged, so the load's outcome reaches the screen.
    m_state->appear();
}

BitbucketView::BitbucketView(std::shared_ptr<BitbucketState> state, SendToWorkflow onSendToWorkflow, QWidget* parent)
    : BrowserScreen({QStringLiteral("bitbucketView"), QStringLiteral("repoToolbar"), QStringLiteral("repoNotice"),
                     QStringLiteral("repoStatus"), QString()},
                    parent)
    , m_state(std::move(state))
    , m_onSendToWorkflow(std::move(onSendToWorkflow))
{
    // build() must come first because connectState() wires up the widgets it creates. refreshAll()
    // then draws the state as it already is, since no signal reports that.
    build();
    connectState();
    refreshAll();
}

BitbucketView::~BitbucketView()
{
    // The inspector's state outlives this screen while a load runs; the sheet does not.
    SheetFollower::release(this, m_inspector);
}

RepoInspectorDialog* BitbucketView::inspectorDialog() const
{
    // m_inspector is a QPointer, so this is null whenever no dialog exists or the dialog has been
    // destroyed.
    return m_inspector.data();
}

// ---- construction ----

void BitbucketView::build()
{
    const Sidebar sidebar =
        addSidebar({QStringLiteral("projectSidebar"), 270, QStringLiteral("projectsIcon"),
                    QStringLiteral("folder.badge.gearshape"), QStringLiteral("PROJECTS"), 1.2,
                    QStringLiteral("projectCountLabel"), false, QStringLiteral("projectSearchField"),
                    QStringLiteral("Search projects..."), QStringLiteral("projectList")});
    // The sidebar's count label, search field and list are kept because refreshSidebar() and
    // connectState() both need them.
    m_projectCount = sidebar.count;
    m_projectSearch = sidebar.search;
    m_sidebar = sidebar.list;
    m_projectSearch->setName(QStringLiteral("Search projects"));
    m_sidebar->setAccessibleName(QStringLiteral("Projects"));
    toolbar()->addTitleBlock(QStringLiteral("repo"));
    m_repoSearch =
        toolbar()->addSearchField(QStringLiteral("repoSearchField"), QStringLiteral("Search repos in project..."), 280);
    m_repoSearch->setName(QStringLiteral("Search repositories"));
    toolbar()->setRefreshName(QStringLiteral("Refresh repositories"));

    m_list = new RowListView(this);
    m_list->setObjectName(QStringLiteral("repoList"));
    // The model and the delegate are parented to the list, so they are destroyed with it.
    m_model = new RepoListModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new RepoCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    Accessible::name(m_list, QStringLiteral("Repositories"),
                     QStringLiteral("Return inspects the repository, Ctrl+D deploys it, S stars it; the Menu key "
                                    "lists every action."));
    // A star re-sorts the list; the cards ease to their new places.
    m_list->enableRowMoves(RepoListModel::IdentityRole, MotionCurve::easeInOut(StarMoveMs));
    addListPage(m_list);
}

void BitbucketView::connectState()
{
    BitbucketState* s = m_state.get();
    connect(s, &BitbucketState::reposChanged, this, &BitbucketView::refreshAll);
    // The header is redrawn here because its title follows the selected project and its subtitle
    // counts what the searches leave.
    connect(s, &BitbucketState::filtersChanged, this, [this] {
        refreshSidebar();
        refreshHeader();
        refreshList(false);
        refreshContent();
    });
    // true keeps the list's scroll position while the re-sorted cards move to their new places.
    connect(s, &BitbucketState::starsChanged, this, [this] {
        refreshSidebar();
        refreshList(true);
        refreshContent();
    });
    connect(s, &BitbucketState::sendToWorkflowRequested, this, [this](const QString& slug, const QString& ref) {
        // The callback may be empty, in which case the request is dropped.
        if (m_onSendToWorkflow)
            m_onSendToWorkflow(slug, ref);
    });
    connect(s->inspector().get(), &RepoInspectorState::changed, this, &BitbucketView::refreshInspector);

    // Typing writes into the state, whose filtersChanged re-enters refreshSidebar() and
    // refreshHeader(). Those only set a field's text when it differs, so an edit does not loop
    // back into the field.
    connect(m_projectSearch, &QLineEdit::textChanged, this,
            [s](const QString& text) { s->setProjectSearchQuery(text); });
    connect(m_repoSearch, &QLineEdit::textChanged, this, [s](const QString& text) { s->setRepoSearchQuery(text); });
    connect(m_sidebar, &SidebarList::entryChosen, this, [s](const QString& value) { s->setSelectedProject(value); });
    // Clicks, keys and the row menu alike (Return opens the inspector).
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, &BitbucketView::onRepoAction);
    setRefreshAction([s] { s->refresh(); });
    // Captures its own reference to the state, so disappear() has a live object to call.
    setDisappearAction([state = m_state] { state->disappear(); });
}

// ---- rendering ----

void BitbucketView::refreshAll()
{
    // The workspace is set before the list is rebuilt because every card's slug line is drawn from
    // it.
    m_delegate->setWorkspace(m_state->workspace());
    refreshSidebar();
    refreshHeader();
    refreshList(false);
    refreshContent();
}

void BitbucketView::refreshSidebar()
{
    const BitbucketState& s = *m_state;
    // Counts every project group, not only those the project search leaves.
    m_projectCount->setText(QString::number(s.projectGroups().size()) + QStringLiteral(" Projects"));
    if (m_projectSearch->text() != s.projectSearchQuery())
        m_projectSearch->setText(s.projectSearchQuery());

    QList<SidebarEntry> entries;
    // The order is always "STARRED", then "ALL", then the filtered projects. A project's badge is
    // its key's first three letters upper-cased, for example "core" becomes "COR".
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
    // Set after the entries, so the selected value can be matched among the new rows.
    m_sidebar->sidebarModel()->setSelectedValue(s.selectedProject());
}

void BitbucketView::refreshHeader()
{
    const BitbucketState& s = *m_state;
    // "ALL" gets a fixed title and a project found by selectedGroup() gets its name and bracketed
    // key. "STARRED", or a key no group has, leaves the title blank.
    if (s.selectedProject() == BitbucketState::AllProjects) {
        toolbar()->setTitle(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("All Projects"), QString());
    } else if (const auto group = s.selectedGroup()) {
        toolbar()->setTitle(QStringLiteral("folder.fill"), RowPainter::singleLine(group->name, 120),
                            QLatin1Char('[') + RowPainter::singleLine(group->key, 40) + QLatin1Char(']'));
    } else {
        toolbar()->setTitle(QString(), QString(), QString());
    }
    toolbar()->setSubtitle(QStringLiteral("Bitbucket Workspace: ") + s.workspace() + QStringLiteral(" • ") +
                           QString::number(s.displayedCount()) + QStringLiteral(" Repositories Available"));
    if (m_repoSearch->text() != s.repoSearchQuery())
        m_repoSearch->setText(s.repoSearchQuery());
}

void BitbucketView::refreshList(bool keepScroll)
{
    // changeRows wraps the model reset; keepScroll decides whether the list's scroll position
    // survives it.
    changeRows(m_list, keepScroll, [this] { m_model->setRows(RepoListModel::rowsFor(*m_state)); });
}

void BitbucketView::refreshContent()
{
    showNotice(m_state->notice());
    showContent(m_state->listContent());
}

void BitbucketView::refreshInspector()
{
    const auto inspector = m_state->inspector();
    // Creates the dialog when the inspector opens and removes it when the inspector closes.
    SheetFollower::follow<RepoInspectorDialog>(
        this, m_inspector, inspector->isOpen(), [this, inspector] { return new RepoInspectorDialog(inspector, this); },
        // Closed by "Close" or Escape: the inspector's repository goes with it.
        [this] { m_state->inspector()->close(); },
        // Back to the cards when the one it was opened from is gone.
        [page = QPointer(m_list->parentWidget())] { return page.data(); });
}

void BitbucketView::onRepoAction(const QModelIndex& index, const QString& action)
{
    // Section header rows and invalid indexes carry no repository, so their actions are ignored.
    if (!index.isValid() || m_model->rowAt(index.row()).kind != RepoListModel::RowKind::Repo)
        return;
    const BitbucketRepo repo = m_model->rowAt(index.row()).repo;
    // The star is toggled inside animateChange, keyed by the slug's identity, so the card's jump
    // caused by the re-sort is eased.
    if (action == RepoCardDelegate::StarAction)
        m_list->animateChange(RepoListModel::repoIdentity(repo.slug),
                              [this, slug = repo.slug] { m_state->toggleStar(slug); });
    else if (action == RepoCardDelegate::InspectAction)
        m_state->openInspector(repo);
    else if (action == RepoCardDelegate::DeployAction && m_onSendToWorkflow)
        m_onSendToWorkflow(repo.slug, repo.defaultBranch);
}
