/*
 * Builds the Jira screen and keeps it in step with a shared JiraState. The screen has a sidebar of
 * spaces, a toolbar with the issue search, a strip of filter chips, and a card list with a "Load
 * more" row under it. Each state signal triggers the refresh methods for the parts of the screen
 * it can change, and each refresh reads the state again and rewrites its part. Operator input
 * (search text, a sidebar entry, a chip, a card action) goes back into state calls, which emit
 * signals in turn. Three timers handle the rest: one batches the branch scans of visible cards,
 * one turns the spinners of running quick transitions, and one dismisses the success toast.
 */
#include "browsers/jira/JiraView.h"

#include "browsers/jira/GitCorrelationCache.h"
#include "browsers/jira/IssueCardDelegate.h"
#include "browsers/jira/IssueDetailDialog.h"
#include "browsers/jira/IssueDetailState.h"
#include "browsers/jira/IssueListModel.h"
#include "browsers/jira/JiraPalette.h"
#include "browsers/jira/JiraState.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "ui/Accessible.h"
#include "ui/BrowserToolbar.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/InlineNotice.h"
#include "ui/MotionCurve.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SheetFollower.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The sidebar row that loads the next page of spaces; no space key has this form.
const QString LoadMoreSpaces = QStringLiteral("\n:load-more");
// One spinner step per 40 ms frame at 18 degrees a step: 20 frames make a full turn, so the
// spinner turns once every 800 ms.
constexpr int SpinnerFrameMs = 40;
constexpr int SpinnerStepDegrees = 18;
// Response and damping of the spring the cards follow when a star re-sorts the list.
constexpr qreal StarSpringResponseSeconds = 0.3;
constexpr qreal StarSpringDampingFraction = 0.7;

// Both buildChips and filterChip use this name, so each chip is found by the same name it was
// given. An underscore only marks the next character as upper case; a trailing underscore adds
// nothing.
QString chipName(const QString& filterType)
{
    // "IN_PROGRESS" → "inProgressChip"
    QString name;
    bool upper = false;
    for (const QChar c : filterType) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c.toLower();
        upper = false;
    }
    return name + QStringLiteral("Chip");
}

} // namespace

// Only this constructor starts the full load. It does so after the delegated constructor has
// connected every signal, so the loading flag and the answers reach the screen. A caller that
// passes its own state decides whether to load.
JiraView::JiraView(SendToWorkflow onSendToWorkflow, SendToWorkflowWithGit onSendToWorkflowWithGit, QWidget* parent)
    : JiraView(JiraState::create(), std::move(onSendToWorkflow), std::move(onSendToWorkflowWithGit), parent)
{
    m_state->appear();
}

// build must come before connectState, because connectState wires the widgets that build creates.
// refreshAll then paints the state as it already is, since no signal has fired for it yet.
JiraView::JiraView(std::shared_ptr<JiraState> state, SendToWorkflow onSendToWorkflow,
                   SendToWorkflowWithGit onSendToWorkflowWithGit, QWidget* parent)
    : BrowserScreen({QStringLiteral("jiraView"), QStringLiteral("issueToolbar"), QStringLiteral("issueNotice"),
                     QStringLiteral("issueStatus"), QString()},
                    parent)
    , m_state(std::move(state))
    , m_onSendToWorkflow(std::move(onSendToWorkflow))
    , m_onSendToWorkflowWithGit(std::move(onSendToWorkflowWithGit))
{
    build();
    connectState();
    refreshAll();
}

JiraView::~JiraView()
{
    // The detail state outlives this screen while a request runs; the sheet does not.
    SheetFollower::release(this, m_detail);
}

IssueDetailDialog* JiraView::detailDialog() const
{
    return m_detail.data();
}

// Null when no chip carries that filter type's name.
Chip* JiraView::filterChip(const QString& filterType) const
{
    return findChild<Chip*>(chipName(filterType));
}

// ---- construction ----

void JiraView::build()
{
    // The count label, search field and list are kept for refreshSidebar and connectState.
    const Sidebar sidebar = addSidebar({QStringLiteral("spaceSidebar"), 280, QStringLiteral("spacesIcon"),
                                        QStringLiteral("checklist"), QStringLiteral("JIRA SPACES & PROJECTS"), 0.8,
                                        QStringLiteral("spaceCountLabel"), true, QStringLiteral("spaceSearchField"),
                                        QStringLiteral("Search spaces or keys..."), QStringLiteral("spaceList")});
    m_spaceCount = sidebar.count;
    m_spaceSearch = sidebar.search;
    m_sidebar = sidebar.list;
    m_spaceSearch->setName(QStringLiteral("Search spaces"));
    m_sidebar->setAccessibleName(QStringLiteral("Spaces and projects"));
    toolbar()->layout()->setContentsMargins(20, 14, 20, 10); // the chips follow closely
    toolbar()->addTitleBlock(QStringLiteral("issue"));
    m_search =
        toolbar()->addSearchField(QStringLiteral("issueSearchField"), QStringLiteral("Search Key or Text..."), 260);
    m_search->setName(QStringLiteral("Search issues"));
    toolbar()->setRefreshName(QStringLiteral("Refresh issues"));
    // The chips sit under the toolbar. The action notice shows quick-transition failures and the
    // web-address hint, apart from the state's own notice.
    addUnderToolbar(buildChips());
    m_actionNotice = new InlineNotice(this);
    m_actionNotice->setObjectName(QStringLiteral("issueActionNotice"));
    addAboveContent(m_actionNotice);

    m_list = new RowListView(this);
    m_list->setObjectName(QStringLiteral("issueList"));
    // The model and delegate are parented to the list, so they go with it.
    m_model = new IssueListModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new IssueCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    Accessible::name(m_list, QStringLiteral("Issues"),
                     QStringLiteral("Return inspects the issue and its transitions, 1 to 3 run its quick "
                                    "transitions, Ctrl+D deploys it, S stars it, W opens it on the web; the Menu key "
                                    "lists every action."));
    // A star re-sorts the list; the cards spring to their new places.
    m_list->enableRowMoves(IssueListModel::IdentityRole,
                           MotionCurve::spring(StarSpringResponseSeconds, StarSpringDampingFraction));
    // The Load more button stays hidden until refreshContent finds a further page or a page
    // loading.
    QWidget* listPage = addListPage(m_list);
    // The list stops at a page: one row under it asks for the next.
    m_loadMore = new QPushButton(QStringLiteral("Load more"), listPage);
    m_loadMore->setObjectName(QStringLiteral("issueLoadMoreButton"));
    m_loadMore->setCursor(Qt::PointingHandCursor);
    m_loadMore->hide();
    listPage->layout()->addWidget(m_loadMore);

    // A zero-interval single shot: every start before the event loop runs again is merged into one
    // scan, which runs after the layout has settled.
    m_scanTimer = new QTimer(this);
    m_scanTimer->setSingleShot(true);
    m_scanTimer->setInterval(0);
    // Runs only while some issue has a quick transition under way (see the updatingChanged
    // handler).
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(SpinnerFrameMs);
    m_toast = new Toast(this);
    // Its interval is set on each start in onQuickTransitionFinished.
    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
}

// The starred count is 0 here; refreshChips puts in the real labels later. refreshChips matches
// chips to buttons by position, so filterChips must return the types in the same order for any
// count. The filterType property carries each chip's type to its click handler.
QWidget* JiraView::buildChips()
{
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("filterChips"));
    strip->setProperty("frame", QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(20, 8, 20, 10);
    row->setSpacing(8);
    for (const JiraIssueRules::FilterChip& chip : JiraIssueRules::filterChips(0)) {
        auto* button = new Chip(chip.label, strip);
        button->setObjectName(chipName(chip.type));
        button->setCheckable(true);
        button->setIconSize(QSize(14, 14));
        button->setProperty("filterType", chip.type);
        row->addWidget(button);
        m_chips.append(button);
    }
    row->addStretch(1);
    return strip;
}

void JiraView::connectState()
{
    JiraState* s = m_state.get();
    connect(s, &JiraState::issuesChanged, this, &JiraView::refreshAll);
    // A new space or chip starts the list at the top, so the rows are replaced without keeping the
    // scroll.
    connect(s, &JiraState::filtersChanged, this, [this] {
        refreshSidebar();
        refreshHeader();
        refreshChips();
        refreshList(false);
        refreshContent();
    });
    // An issue search changes neither the sidebar nor the chips.
    connect(s, &JiraState::searchChanged, this, [this] {
        refreshHeader();
        refreshList(false);
        refreshContent();
    });
    // A star changes the starred counts in the sidebar, header and chips, and it re-sorts the list
    // in place, keeping the scroll.
    connect(s, &JiraState::starsChanged, this, [this] {
        refreshSidebar();
        refreshHeader();
        refreshChips();
        refreshList(true);
        refreshContent();
    });
    connect(s, &JiraState::gitTargetFound, this, &JiraView::onIssueRowChanged);
    // The spinner starts with the first running transition and stops when none is left. The row is
    // repainted either way, so its spinner appears or goes.
    connect(s, &JiraState::updatingChanged, this, [this](const QString& key) {
        if (!m_state->updatingIssueKeys().isEmpty())
            m_spinnerTimer->start();
        else
            m_spinnerTimer->stop();
        onIssueRowChanged(key);
    });
    connect(s, &JiraState::quickTransitionFinished, this, [this](const QString&, const QString& message, bool failed) {
        onQuickTransitionFinished(message, failed);
    });
    connect(s->detail().get(), &IssueDetailState::changed, this, &JiraView::refreshDetail);

    // Typing goes straight into the state. The refresh methods call setText only when the text
    // differs, which keeps textChanged and the state's signal from feeding each other.
    connect(m_spaceSearch, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSpaceSearchQuery(text); });
    connect(m_search, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSearchQuery(text); });
    // The Load more row's value can never be a space key, so it is told apart from a choice here.
    connect(m_sidebar, &SidebarList::entryChosen, this, [s](const QString& value) {
        if (value == LoadMoreSpaces)
            s->loadMoreSpaces();
        else
            s->chooseSpace(value);
    });
    for (Chip* chip : std::as_const(m_chips)) {
        const QString type = chip->property("filterType").toString();
        connect(chip, &QPushButton::clicked, this, [this, type] {
            m_state->chooseFilter(type);
            refreshChips(); // a click on the chosen chip must not uncheck it
        });
    }
    connect(m_loadMore, &QPushButton::clicked, this, [s] { s->loadMore(); });
    // Clicks, keys and the row menu alike (Return opens the detail dialog).
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, &JiraView::onIssueAction);
    // Cards coming into view ask for their branch.
    connect(m_scanTimer, &QTimer::timeout, this, &JiraView::scanVisibleCards);
    // Scrolling or a change in the list's height can bring new cards into view.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_scanTimer, qOverload<>(&QTimer::start));
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, m_scanTimer, qOverload<>(&QTimer::start));
    // The angle wraps at 360, so 342 + 18 gives 0. Only rows of issues still updating are
    // repainted; a key with no row in the list (row -1) is skipped.
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + SpinnerStepDegrees) % 360;
        m_delegate->setSpinnerAngle(m_spinnerAngle);
        for (const QString& key : m_state->updatingIssueKeys()) {
            if (const int row = m_model->rowOfIssue(key); row >= 0)
                m_list->update(m_model->index(row));
        }
    });
    connect(m_toastTimer, &QTimer::timeout, m_toast, &Toast::dismiss);
    setRefreshAction([s] { s->refresh(); });
    // The lambda holds its own shared_ptr, so the state outlives this view for as long as the
    // action exists.
    setDisappearAction([state = m_state] { state->disappear(); });
}

// ---- rendering ----

void JiraView::refreshAll()
{
    refreshSidebar();
    refreshHeader();
    refreshChips();
    // A reload (after a quick transition, say) keeps the operator's place in the list; a new space
    // or chip starts at the top (filtersChanged).
    refreshList(true);
    refreshContent();
}

void JiraView::refreshSidebar()
{
    const JiraState& s = *m_state;
    const ListCount spaces = s.spacesCount();
    // When the spaces failed to load, the count label is left empty.
    m_spaceCount->setText(spaces.failed ? QString() : spaces.text() + QStringLiteral(" Spaces"));
    if (m_spaceSearch->text() != s.spaceSearchQuery())
        m_spaceSearch->setText(s.spaceSearchQuery());

    QList<SidebarEntry> entries;
    // The sidebar order is fixed: Starred with its star count, then All, then the spaces that pass
    // the search, then the optional Load more row.
    entries.append({JiraState::StarredSpaces, QStringLiteral("⭐️ Starred Issues"),
                    QStringLiteral("Quick access to pinned tickets"), QStringLiteral("star.fill"), QString(),
                    s.starredIssueKeys().size(), JiraPalette::star()});
    // A count that is not known is not shown; one cut at a page cap says so.
    const auto setCount = [](SidebarEntry& entry, const std::optional<ListCount>& count) {
        // A count is shown only when it is known and did not fail; the number falls back to what
        // is loaded, or 0 when there is no count at all.
        entry.countShown = count.has_value() && !count->failed;
        entry.count = count ? count->loaded : 0;
        entry.countText = entry.countShown ? count->text() : QString();
    };
    SidebarEntry all{JiraState::AllSpaces,
                     QStringLiteral("All Spaces / Projects"),
                     QStringLiteral("Assigned across all spaces"),
                     QStringLiteral("square.stack.3d.up.fill"),
                     QString(),
                     0,
                     QColor()};
    setCount(all, s.allSpacesCount());
    entries.append(all);
    const QHash<QString, ListCount> spaceCounts = s.spaceCounts();
    for (const JiraSpace& space : s.filteredSpaces()) {
        SidebarEntry entry{space.key,
                           RowPainter::singleLine(space.name, 120),
                           QStringLiteral("Key: ") + RowPainter::singleLine(space.key, 40),
                           QString(),
                           RowPainter::singleLine(space.key, 40).left(3).toUpper(),
                           0,
                           QColor()};
        const auto known = spaceCounts.constFind(space.key);
        // A space with no known count gets no number rather than a guess.
        setCount(entry, known == spaceCounts.constEnd() ? std::nullopt : std::optional<ListCount>(*known));
        entries.append(entry);
    }
    // The spaces stop at a page: the last row asks for the next.
    if (s.canLoadMoreSpaces()) {
        SidebarEntry more{LoadMoreSpaces, QStringLiteral("Load more"), QString(), QString(), QString(), 0, QColor()};
        more.countShown = false;
        entries.append(more);
    }
    m_sidebar->sidebarModel()->setEntries(entries);
    // Set after the entries, so the chosen space is marked among the new rows.
    m_sidebar->sidebarModel()->setSelectedValue(s.selectedSpace());
}

void JiraView::refreshHeader()
{
    const JiraState& s = *m_state;
    // The title comes from the chosen space's record. When there is neither "ALL" nor a record for
    // the key, the title is cleared.
    if (s.selectedSpace() == JiraState::AllSpaces) {
        toolbar()->setTitle(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("All Spaces & Projects"),
                            QString());
    } else if (const auto space = s.selectedSpaceRecord()) {
        toolbar()->setTitle(QStringLiteral("checklist"), RowPainter::singleLine(space->name, 120),
                            QLatin1Char('[') + RowPainter::singleLine(space->key, 40) + QLatin1Char(']'));
    } else {
        toolbar()->setTitle(QString(), QString(), QString());
    }
    // With a search or the stars narrowing the list, the number is what they let through;
    // otherwise how much of the space's list is loaded.
    const bool narrowed = !JiraIssueRules::isBlank(s.searchQuery()) || s.selectedSpace() == JiraState::StarredSpaces ||
                          s.selectedFilterType() == JiraIssueRules::StarredFilter;
    const ListCount shown = s.shownCount();
    QString subtitle = QStringLiteral("Assigned to you");
    // With the narrowing, a search that lets 7 issues through reads "Assigned to you • Showing 7
    // Issues". Without it, a failed count leaves only "Assigned to you".
    if (narrowed)
        subtitle +=
            QStringLiteral(" • Showing ") + QString::number(s.filteredIssues().size()) + QStringLiteral(" Issues");
    else if (!shown.failed)
        subtitle += QStringLiteral(" • Showing ") + shown.text() + QStringLiteral(" Issues");
    toolbar()->setSubtitle(subtitle);
    if (m_search->text() != s.searchQuery())
        m_search->setText(s.searchQuery());
}

void JiraView::refreshChips()
{
    const bool dark = Theme::isDark();
    // The labels are rebuilt with the current starred count. The loop stops at the shorter of the
    // two lists.
    const QList<JiraIssueRules::FilterChip> chips = JiraIssueRules::filterChips(m_state->starredIssueKeys().size());
    for (qsizetype i = 0; i < chips.size() && i < m_chips.size(); ++i) {
        Chip* chip = m_chips.at(i);
        const bool selected = chips.at(i).type == m_state->selectedFilterType();
        chip->setText(chips.at(i).label);
        chip->setChecked(selected);
        // White on the chosen chip, the star colour on the starred chip, and secondary text on the
        // rest. This is why restyleContent repaints the chips when the theme changes.
        const QColor iconColor = selected                                            ? QColor(Qt::white)
                                 : chips.at(i).type == JiraIssueRules::StarredFilter ? JiraPalette::star()
                                                                                     : ThemeColors::textSecondary(dark);
        chip->setIcon(Icons::icon(chips.at(i).iconSymbol, iconColor));
    }
}

void JiraView::refreshList(bool keepScroll)
{
    // Replacing the rows can bring cards into view that were never scanned, so a scan is queued.
    changeRows(m_list, keepScroll, [this] { m_model->setRows(IssueListModel::rowsFor(*m_state)); });
    m_scanTimer->start();
}

void JiraView::refreshContent()
{
    const JiraState& s = *m_state;
    showNotice(s.notice());
    const ListContent content = s.listContent();
    showContent(content);
    // While the list area shows loading, a failure or nothing, the Load more button is left as it
    // is.
    if (!content.showsRows())
        return;
    m_scanTimer->start();
    const QString moreFailure = s.loadMoreFailureText();
    // The button shows while a further page exists or one is loading, and it is disabled during
    // the load. A failed attempt's reason is cut to 90 characters in its label.
    m_loadMore->setVisible(s.canLoadMore() || s.isLoadingMore());
    m_loadMore->setEnabled(!s.isLoadingMore());
    m_loadMore->setText(s.isLoadingMore()       ? QStringLiteral("Loading more...")
                        : moreFailure.isEmpty() ? QStringLiteral("Load more")
                                                : QStringLiteral("Load more (the last attempt failed: ") +
                                                      RowPainter::singleLine(moreFailure, 90) + QLatin1Char(')'));
}

void JiraView::refreshDetail()
{
    const auto detail = m_state->detail();
    // The dialog is created when the detail state is open and closed when it is not. The page is
    // held by QPointer, so a page already gone gives null.
    SheetFollower::follow<IssueDetailDialog>(
        this, m_detail, detail->isOpen(), [this, detail] { return new IssueDetailDialog(detail, this); },
        // Closed by "Close" or Escape: the dialog's issue goes with it.
        [this] { m_state->detail()->close(); },
        // Back to the cards when the one it was opened from is gone.
        [page = QPointer(m_list->parentWidget())] { return page.data(); });
}

void JiraView::restyleContent()
{
    refreshChips();
}

void JiraView::scanVisibleCards()
{
    // A hidden list or an empty model has nothing to scan.
    if (!m_list->isVisible() || m_model->rowCount() == 0)
        return;
    const QRect area = m_list->viewport()->rect();
    // The first visible row is the one 24 px in and 1 px below the viewport's top edge. If no row
    // is there, the walk starts at row 0.
    QModelIndex index = m_list->indexAt(QPoint(area.left() + 24, area.top() + 1));
    int row = index.isValid() ? index.row() : 0;
    QStringList keys;
    // Rows above the viewport are skipped, and the walk ends at the first row that starts below
    // it. Only issue rows give keys.
    for (; row < m_model->rowCount(); ++row) {
        const QRect rect = m_list->visualRect(m_model->index(row));
        if (rect.top() > area.bottom())
            break;
        if (rect.bottom() < area.top())
            continue;
        const IssueListModel::Row& entry = m_model->rowAt(row);
        if (entry.kind == IssueListModel::RowKind::Issue)
            keys << entry.issue.key;
    }
    // The keys are scanned only after the walk, so a card that grows during a scan does not shift
    // the rectangles the walk is still reading.
    for (const QString& key : std::as_const(keys))
        m_state->scanGitCorrelation(key);
}

void JiraView::onIssueRowChanged(const QString& issueKey)
{
    const int row = m_model->rowOfIssue(issueKey);
    if (row < 0)
        return;
    // The match state is read before the refresh, so a band that appears or goes can be detected.
    const bool matchedBefore = m_model->rowAt(row).gitTarget.has_value();
    if (!m_model->refreshIssue(issueKey, *m_state))
        return;
    // A band makes the card taller: the rows below move down.
    if (matchedBefore != m_model->rowAt(row).gitTarget.has_value())
        m_list->doItemsLayout();
}

void JiraView::onQuickTransitionFinished(const QString& message, bool failed)
{
    // A failure stays in the inline notice until something clears it. A success clears any old
    // failure and shows a toast for a scaled 1800 ms.
    if (failed) {
        m_actionNotice->showNotice(message, true);
        return;
    }
    m_actionNotice->clearNotice();
    m_toast->showMessage(message);
    m_toastTimer->start(Waits::scaled(1800ms));
}

void JiraView::onIssueAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid() || m_model->rowAt(index.row()).kind != IssueListModel::RowKind::Issue)
        return;
    // The row is copied, not referenced, because the actions below can rebuild the model's rows.
    const IssueListModel::Row row = m_model->rowAt(index.row());
    const JiraIssue& issue = row.issue;
    if (action == IssueCardDelegate::StarAction) {
        // The star runs inside animateChange, so the card springs to its new place after the
        // re-sort.
        m_list->animateChange(IssueListModel::issueIdentity(issue.key),
                              [this, key = issue.key] { m_state->toggleStar(key); });
    } else if (action == IssueCardDelegate::WebAction) {
        // webUrl gives nothing when the site address does not make a web address; the hint then
        // shows instead.
        if (const auto url = m_state->webUrl(issue.key))
            Platform::openUrl(*url);
        else
            m_actionNotice->showNotice(QStringLiteral("“↗ Web” needs the Jira site address, starting with http:// "
                                                      "or https://, under Settings & Status."),
                                       true);
    } else if (action == IssueCardDelegate::DeployBranchAction) {
        // Exactly one hand-off: with the matched branch when the owner takes one.
        const auto target = m_state->gitTarget(issue.key);
        // Without a matched branch or a git-aware callback, this falls back to the plain hand-off.
        // With neither callback, nothing happens.
        if (target && m_onSendToWorkflowWithGit)
            m_onSendToWorkflowWithGit(issue.key, issue.summary, target->repoSlug, target->ref);
        else if (m_onSendToWorkflow)
            m_onSendToWorkflow(issue.key, issue.summary);
    } else if (const auto quick = IssueCardDelegate::quickIndex(action)) {
        // The buttons are worked out again from the issue's status. An index beyond them, such as
        // 2 when the status has two buttons, is ignored, and an old failure is cleared before a
        // new attempt.
        const QList<JiraIssueRules::QuickTransition> buttons = JiraIssueRules::quickTransitionsFor(issue.status);
        if (*quick >= 0 && *quick < buttons.size()) {
            m_actionNotice->clearNotice();
            m_state->quickTransition(issue.key, buttons.at(*quick));
        }
    } else if (action == IssueCardDelegate::InspectAction) {
        m_state->openTransitions(issue);
    } else if (action == IssueCardDelegate::DeployAction && m_onSendToWorkflow) {
        m_onSendToWorkflow(issue.key, issue.summary);
    }
}
