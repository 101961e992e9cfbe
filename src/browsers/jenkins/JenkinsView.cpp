/*
 * Builds the Jenkins screen on BrowserScreen: a toolbar with breadcrumb buttons, a filter and
 * Refresh, and a RowListView fed by JenkinsItemModel and painted by JenkinsItemDelegate.
 * JenkinsState holds all the data. Its signals drive refreshBreadcrumbs, refreshList and
 * refreshContent, while crumb clicks, filter text, row actions, Backspace, Refresh and deployment
 * notifications call back into its methods. The build and console dialogs are sheets that
 * SheetFollower opens and closes to match their states' isOpen. Deploying hands the job's path to
 * a callback and switches to the Workflow tab.
 */
#include "browsers/jenkins/JenkinsView.h"

#include "browsers/jenkins/JenkinsBuildDialog.h"
#include "browsers/jenkins/JenkinsBuildState.h"
#include "browsers/jenkins/JenkinsConsoleDialog.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsItemDelegate.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "ui/Accessible.h"
#include "ui/BrowserToolbar.h"
#include "ui/Icons.h"
#include "ui/NotificationCenter.h"
#include "ui/RowListView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SheetFollower.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

constexpr int CrumbMaxWidth = 220;

} // namespace

JenkinsView::JenkinsView(SetActiveTab setActiveTab, SelectJobForDeploy onSelectJobForDeploy, QWidget* parent)
    : JenkinsView(JenkinsState::create(), std::move(setActiveTab), std::move(onSelectJobForDeploy), parent)
{
    // appear() runs only after the delegated constructor has wired the signals, so the first
    // load's itemsChanged reaches the list.
    m_state->appear();
}

// This constructor takes a state made elsewhere and does not call appear(); loading is left to the
// caller.
JenkinsView::JenkinsView(std::shared_ptr<JenkinsState> state, SetActiveTab setActiveTab,
                         SelectJobForDeploy onSelectJobForDeploy, QWidget* parent)
    : BrowserScreen({QStringLiteral("jenkinsView"), QStringLiteral("jenkinsToolbar"), QStringLiteral("jenkinsNotice"),
                     QStringLiteral("jenkinsStatus"), QString()},
                    parent)
    , m_state(std::move(state))
    , m_setActiveTab(std::move(setActiveTab))
    , m_onSelectJobForDeploy(std::move(onSelectJobForDeploy))
{
    // The order matters: build() creates the widgets that connectState() wires, and the refresh
    // calls then paint the state as it already stands.
    build();
    connectState();
    refreshBreadcrumbs();
    refreshList(false);
    refreshContent();
    refreshDialogs();
}

JenkinsView::~JenkinsView()
{
    // The dialogs are sheets of this screen: they go with it, and so does the console's reading.
    // Their states may outlive it while a request finishes.
    SheetFollower::release(this, m_buildDialog);
    // The dialogs are released first; then both states are disconnected before close(), so nothing
    // they emit reaches refreshDialogs on this view while it is being destroyed.
    SheetFollower::release(this, m_consoleDialog);
    m_state->buildDialog()->disconnect(this);
    m_state->console()->disconnect(this);
    m_state->console()->close();
    m_state->buildDialog()->close();
}

JenkinsBuildDialog* JenkinsView::buildDialog() const
{
    // The dialog pointer is read through data(), so this returns null whenever no build dialog
    // exists.
    return m_buildDialog.data();
}

JenkinsConsoleDialog* JenkinsView::consoleDialog() const
{
    return m_consoleDialog.data();
}

// ---- construction ----

void JenkinsView::build()
{
    // The toolbar: breadcrumbs, the filter and Refresh; its rule underneath is the divider.
    toolbar()->layout()->setContentsMargins(16, 12, 20, 12);
    // The crumb bar is the toolbar's leading widget; refreshBreadcrumbs rebuilds its contents
    // whenever the folder changes.
    m_crumbBar = new QWidget(this);
    m_crumbBar->setObjectName(QStringLiteral("breadcrumbBar"));
    m_crumbLayout = new QHBoxLayout(m_crumbBar);
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(2);
    toolbar()->setLeading(m_crumbBar);
    // The filter field is 280 wide, and every edit of it goes to the state as the search query.
    m_search =
        toolbar()->addSearchField(QStringLiteral("jobSearchField"), QStringLiteral("Search jobs in folder..."), 280);
    m_search->setName(QStringLiteral("Search jobs"));
    toolbar()->refreshButton()->setText(QStringLiteral("Refresh"));
    toolbar()->setRefreshName(QStringLiteral("Refresh jobs"));
    toolbar()->refreshButton()->setIconSize(QSize(15, 15));

    auto* list = new RowListView(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("jobList"));
    // Uniform item sizes let the view size every row from a single row's size hint.
    m_list->setUniformItemSizes(true);
    // The list is the model's parent, so the model is deleted along with the list.
    m_model = new JenkinsItemModel(m_list);
    m_list->setModel(m_model);
    // A folder's path tells its rows apart: a reload keeps the keyboard's place.
    list->setIdentityRole(JenkinsItemModel::PathRole);
    m_delegate = new JenkinsItemDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    Accessible::name(m_list, QStringLiteral("Folders and jobs"),
                     QStringLiteral("Return opens a folder or the build dialog of a job, C its live console, Ctrl+D "
                                    "deploys it; the Menu key lists every action; Backspace goes up a folder."));
    // This view filters the list's key presses to catch Backspace.
    m_list->installEventFilter(this);
    addListPage(m_list, QMargins(20, 14, 6, 0));
}

void JenkinsView::connectState()
{
    JenkinsState* s = m_state.get();
    // Reloads of the same folder keep the scroll position; navigation and search changes pass
    // false and reset it.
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
        // The guard skips setText when the change came from the field itself, so the text and
        // cursor the user is editing are left alone.
        if (m_search->text() != m_state->searchQuery())
            m_search->setText(m_state->searchQuery());
        refreshList(false);
        refreshContent();
    });
    connect(s->buildDialog().get(), &JenkinsBuildState::changed, this, &JenkinsView::refreshDialogs);
    connect(s->console().get(), &JenkinsConsoleState::changed, this, &JenkinsView::refreshDialogs);

    // The raw state pointer stays valid because the view keeps m_state alive for as long as the
    // connection exists.
    connect(m_search, &QLineEdit::textChanged, this, [s](const QString& text) { s->setSearchQuery(text); });
    connect(m_delegate, &CardRowDelegate::actionTriggered, this, &JenkinsView::onItemAction);
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [s](const QString& name, const QVariant&) {
                // Only the deployment notification is acted on; its payload is ignored.
                if (name == Notifications::KorvaneDeploymentTriggered)
                    s->deploymentTriggered();
            });
    setRefreshAction([s] { s->refresh(); });
    // The action captures its own shared_ptr, so the state is still there when the disappear
    // action runs.
    setDisappearAction([state = m_state] { state->disappear(); });
}

// ---- rendering ----

void JenkinsView::refreshBreadcrumbs()
{
    // Later, not now: a crumb's own click may be what changed the folder.
    m_crumbs.clear();
    // Empties the whole layout, including the separators and the old stretch, which has no widget
    // to delete.
    while (QLayoutItem* item = m_crumbLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater only destroys the widget once control returns to
            // the event loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QStringList labels = m_state->breadcrumbs();
    for (int i = 0; i < labels.size(); ++i) {
        const bool last = i == labels.size() - 1;
        auto* crumb = new QPushButton(m_crumbBar);
        // The object name marks the root crumb, and the crumb property tells the current folder
        // from its parents.
        crumb->setObjectName(i == 0 ? QStringLiteral("breadcrumbRoot") : QStringLiteral("breadcrumb"));
        crumb->setProperty("crumb", last ? QStringLiteral("current") : QStringLiteral("parent"));
        crumb->setCursor(Qt::PointingHandCursor);
        crumb->setFlat(true);
        const QString label = RowPainter::singleLine(labels.at(i), 200);
        // The label is put on one line and cut to 200, then elided in the middle to 220 pixels; a
        // tooltip carries the full label only when something was cut.
        crumb->setText(crumb->fontMetrics().elidedText(label, Qt::ElideMiddle, CrumbMaxWidth));
        if (crumb->text() != label)
            crumb->setToolTip(label);
        // The crumb's index is captured by value. Clicking the last crumb navigates to the current
        // path, which reloads the same folder.
        connect(crumb, &QPushButton::clicked, this, [this, i] { m_state->navigateToBreadcrumb(i); });
        m_crumbLayout->addWidget(crumb);
        m_crumbs.append(crumb);
        if (!last) {
            auto* separator = new QLabel(QStringLiteral("/"), m_crumbBar);
            separator->setProperty("secondary", true);
            m_crumbLayout->addWidget(separator);
        }
    }
    // The trailing stretch keeps the crumbs packed to the left of the bar.
    m_crumbLayout->addStretch(1);
    // New crumbs come last in the focus chain; Tab goes through them before the filter, as they
    // stand.
    QWidget* previous = nullptr;
    for (QPushButton* crumb : std::as_const(m_crumbs)) {
        if (previous)
            QWidget::setTabOrder(previous, crumb);
        previous = crumb;
    }
    if (previous)
        QWidget::setTabOrder(previous, m_search);
    // Restyled on every rebuild, because the new root crumb has no icon until restyleContent gives
    // it one.
    restyleContent();
}

void JenkinsView::refreshList(bool keepScroll)
{
    // The model always gets the filtered list, so the rows and the filter stay in step.
    changeRows(m_list, keepScroll, [this] { m_model->setItems(m_state->filteredItems()); });
}

void JenkinsView::refreshContent()
{
    showNotice(m_state->notice());
    showContent(m_state->listContent());
}

void JenkinsView::refreshDialogs()
{
    const auto build = m_state->buildDialog();
    // Each dialog gives the focus back to the row it was opened from.
    // The sheet may hide while this screen is torn down: the page is held weakly.
    const auto rows = [page = QPointer(m_list->parentWidget())] {
        return page.data();
    };
    SheetFollower::follow<JenkinsBuildDialog>(
        this, m_buildDialog, build->isOpen(), [this, build] { return new JenkinsBuildDialog(build, this); },
        // Closed by "Close" or Escape: the dialog goes, and what was entered with it.
        [this] { m_state->buildDialog()->close(); }, rows);
    const auto console = m_state->console();
    SheetFollower::follow<JenkinsConsoleDialog>(
        this, m_consoleDialog, console->isOpen(), [this, console] { return new JenkinsConsoleDialog(console, this); },
        [this] { m_state->console()->close(); }, rows);
}

bool JenkinsView::eventFilter(QObject* watched, QEvent* event)
{
    // Backspace in the list goes up one folder, as the breadcrumb before the last does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const qsizetype crumbs = m_state->breadcrumbs().size();
        // This fires only for Backspace with no modifiers and at least one folder below the root.
        // For example, breadcrumbs [Root, a, b] have size 3, so it goes to index 1, folder "a"; at
        // the root the key passes through.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && crumbs > 1) {
            m_state->navigateToBreadcrumb(int(crumbs) - 2);
            return true;
        }
    }
    return BrowserScreen::eventFilter(watched, event);
}

void JenkinsView::restyleContent()
{
    const bool dark = Theme::isDark();
    for (int i = 0; i < m_crumbs.size(); ++i) {
        QPushButton* crumb = m_crumbs.at(i);
        const bool last = i == m_crumbs.size() - 1;
        // Only the root crumb gets an icon. It is drawn in the primary text colour when it is the
        // only crumb, that is at the root, and in the secondary colour otherwise.
        if (i == 0)
            crumb->setIcon(Icons::icon(QStringLiteral("house.fill"),
                                       last ? ThemeColors::textPrimary(dark) : ThemeColors::textSecondary(dark)));
    }
}

// ---- actions ----

void JenkinsView::deployJob(const JenkinsItem& item)
{
    // Both callbacks are optional; the job path goes out before the tab switches.
    if (m_onSelectJobForDeploy)
        m_onSelectJobForDeploy(item.path);
    // The screen switches the tab itself; the hand-off only carries the path.
    if (m_setActiveTab)
        m_setActiveTab(NavTab::Workflow);
}

void JenkinsView::onItemAction(const QModelIndex& index, const QString& action)
{
    // Ignores an index the model no longer has, for instance after a reload shrank the list.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // Copied by value: drilling into a folder replaces the model's rows while this item is still
    // in use.
    const JenkinsItem item = m_model->itemAt(index.row());
    // Each action applies only to its kind of row, so Open on a job or Build on a folder does
    // nothing.
    if (action == JenkinsItemDelegate::OpenAction && item.isFolder)
        m_state->drillIntoFolder(item);
    else if (action == JenkinsItemDelegate::BuildAction && !item.isFolder)
        m_state->openBuildModal(item);
    else if (action == JenkinsItemDelegate::ConsoleAction && !item.isFolder)
        m_state->openConsole(item);
    else if (action == JenkinsItemDelegate::DeployAction && !item.isFolder)
        deployJob(item);
}
