/*
 * Builds and drives the command palette overlay: a translucent backdrop that fills the parent,
 * with a centred card holding a search field above a scrolling list of action rows. The action
 * list is made once per palette; each edit of the query rebuilds the rows from the filtered copy.
 * Keys are routed by an event filter installed on the field and on every row, so that arrows,
 * Enter and Escape move or act before those widgets handle them. Running an action or closing only
 * changes the shared state, and the palette is torn down by whatever reacts to that change.
 */
#include "app/CommandPaletteView.h"

#include "app/ContentState.h"
#include "ui/Accessible.h"
#include "ui/Color.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Unlike QString::trimmed, only spaces and tabs are stripped from both ends, so for example "\t go
// " becomes "go".
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The font is taken by value, so the caller's widget font is left as it was.
QFont smallFont(QFont font)
{
    font.setPixelSize(11);
    return font;
}

} // namespace

CommandPaletteView::CommandPaletteView(ContentState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(allActions(state))
{
    setObjectName(QStringLiteral("commandPalette"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("commandPalettePanel"));
    m_panel->setProperty("frame", QStringLiteral("card"));
    m_panel->setFixedWidth(620);
    m_panel->setMaximumHeight(600);

    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 8);
    panelLayout->setSpacing(0);

    auto* searchRow = new QWidget(m_panel);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 12);
    auto* glass = new IconLabel(QStringLiteral("magnifyingglass"), IconRole::SecondaryText, 18, searchRow);
    m_searchField = new QLineEdit(searchRow);
    m_searchField->setObjectName(QStringLiteral("paletteSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Type a command or search..."));
    m_searchField->setFrame(false);
    m_searchField->setProperty("bare", true);
    Accessible::name(m_searchField, QStringLiteral("Search commands"),
                     QStringLiteral("Down arrow moves to the commands; Escape closes"));
    QFont searchFont = m_searchField->font();
    searchFont.setPixelSize(16);
    m_searchField->setFont(searchFont);
    // The filter lets Escape, Down and Return be handled before the line edit sees them.
    m_searchField->installEventFilter(this);
    auto* hint = new QLabel(QStringLiteral("ESC to close"), searchRow);
    hint->setProperty("secondary", true);
    hint->setFont(smallFont(hint->font()));
    searchLayout->addWidget(glass);
    searchLayout->addWidget(m_searchField, 1);
    searchLayout->addWidget(hint);
    panelLayout->addWidget(searchRow);

    auto* rule = new QFrame(m_panel);
    rule->setProperty("frame", QStringLiteral("divider"));
    panelLayout->addWidget(rule);

    auto* scroll = new QScrollArea(m_panel);
    scroll->setObjectName(QStringLiteral("paletteList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("transparent", true);
    auto* rows = new QWidget(scroll);
    rows->setProperty("page", QStringLiteral("clear"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(8, 8, 8, 0);
    m_rowsLayout->setSpacing(2);
    scroll->setWidget(rows);
    panelLayout->addWidget(scroll, 1);

    // Every keystroke rebuilds the rows. The explicit call below is needed because the initially
    // empty text emits no textChanged.
    connect(m_searchField, &QLineEdit::textChanged, this, &CommandPaletteView::rebuildRows);
    rebuildRows();
    m_searchField->setFocus();
}

// Builds eight actions with fresh ids on each call. Each closure captures a pointer to the state,
// not the palette, so it stays valid after the palette is gone.
QList<PaletteAction> CommandPaletteView::allActions(ContentState& state)
{
    ContentState* s = &state;
    // The tab is switched before the palette closes. ContentView then raises the still-open
    // palette over the new screen, and on closing it moves focus to that screen.
    auto goTo = [s](NavTab tab) {
        return [s, tab] {
            s->setActiveTab(tab);
            s->setCommandPaletteOpen(false);
        };
    };
    // Worked order: the tab becomes Workflow first, so by the time the hand-off arrives the
    // workflow screen is already shown. ContentState::handOff then emits workflowTargetChanged
    // directly instead of leaving the target pending.
    auto deploy = [s](const QString& jobPath) {
        return [s, jobPath] {
            s->setActiveTab(NavTab::Workflow);
            s->paletteTriggerDeploy(jobPath);
            s->setCommandPaletteOpen(false);
        };
    };
    const QString play = QStringLiteral("play.circle.fill");
    return {
        {QUuid::createUuid(), QStringLiteral("Go to Workflow Orchestrator"),
         QStringLiteral("Switch to 1-click deployment workspace"), QStringLiteral("bolt.fill"), goTo(NavTab::Workflow)},
        {QUuid::createUuid(), QStringLiteral("Browse Bitbucket Repositories"),
         QStringLiteral("Inspect 381 repositories, tags, commits, and PRs"), QStringLiteral("shippingbox.fill"),
         goTo(NavTab::Bitbucket)},
        {QUuid::createUuid(), QStringLiteral("View Jira Tickets"),
         QStringLiteral("67 spaces and assigned active issues"), QStringLiteral("checklist"), goTo(NavTab::Jira)},
        {QUuid::createUuid(), QStringLiteral("Explore Jenkins Pipelines"),
         QStringLiteral("Hierarchical folders, parameterized builds & live logs"), QStringLiteral("gearshape.2.fill"),
         goTo(NavTab::Jenkins)},
        {QUuid::createUuid(), QStringLiteral("Open History & Audit Ledger"),
         QStringLiteral("Local SQLite/JSON deployment records & audit trail"), QStringLiteral("clock.arrow.circlepath"),
         goTo(NavTab::History)},
        {QUuid::createUuid(), QStringLiteral("Open Settings & Diagnostics"),
         QStringLiteral("Test latency and manage API tokens"), QStringLiteral("slider.horizontal.3"),
         goTo(NavTab::Settings)},
        {QUuid::createUuid(), QStringLiteral("Deploy Tavro Bank HR System (DEV)"),
         QStringLiteral("tavrobank-api-hr-app • 85fd35c"), play, deploy(QStringLiteral("tavro/tavrobank-api-hr-app"))},
        {QUuid::createUuid(), QStringLiteral("Deploy Norvik Labor UAT API (UAT)"),
         QStringLiteral("norvik-labor-api • v1.0.4"), play,
         deploy(QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-api"))},
    };
}

QList<PaletteAction> CommandPaletteView::filteredActions(const QList<PaletteAction>& actions, const QString& query)
{
    // Matching is a case-insensitive substring test. "  Settings\t" becomes "settings" and keeps
    // only the settings action, while a blank query returns the list unchanged.
    const QString needle = trimSpacesAndTabs(query).toLower();
    if (needle.isEmpty())
        return actions;
    QList<PaletteAction> result;
    for (const PaletteAction& action : actions) {
        if (action.title.toLower().contains(needle) || action.subtitle.toLower().contains(needle))
            result.append(action);
    }
    return result;
}

QString CommandPaletteView::query() const
{
    return m_searchField->text();
}

void CommandPaletteView::setQuery(const QString& query)
{
    m_searchField->setText(query);
}

int CommandPaletteView::visibleRowCount() const
{
    return static_cast<int>(m_visible.size());
}

void CommandPaletteView::activateRow(int row)
{
    // The row index points into m_visible, which lists its actions in the same order as m_rows.
    if (row < 0 || row >= m_visible.size())
        return;
    // The action may close (and so destroy) the palette: run a copy.
    const auto action = m_visible.at(row).action;
    action();
}

void CommandPaletteView::rebuildRows()
{
    // takeAt(0) also removes the trailing stretch item, which has no widget, so only the layout
    // item itself is deleted.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hiding removes the old row from view at once, while deleteLater defers its
            // destruction until control returns to the event loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    m_visible = filteredActions(m_actions, m_searchField->text());

    const QColor accent = ThemeColors::accent();
    for (int i = 0; i < m_visible.size(); ++i) {
        const PaletteAction& action = m_visible.at(i);
        auto* row = new QPushButton(m_rowsLayout->parentWidget());
        row->setObjectName(QStringLiteral("paletteRow%1").arg(i));
        row->setProperty("paletteRow", true);
        row->setCursor(Qt::PointingHandCursor);
        // Each row is filtered too, so that Up, Down, Enter and Escape follow the palette's rules
        // rather than the button's own.
        row->installEventFilter(this);
        Accessible::name(row, action.title, action.subtitle);
        row->setMinimumHeight(54);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 12, 6);
        layout->setSpacing(12);
        auto* iconBox = new QLabel(row);
        iconBox->setFixedSize(34, 34);
        iconBox->setAlignment(Qt::AlignCenter);
        iconBox->setPixmap(Icons::pixmap(action.icon, accent, 18));
        iconBox->setProperty("mark", QStringLiteral("iconBox"));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* title = new QLabel(action.title, row);
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        auto* subtitle = new QLabel(action.subtitle, row);
        // The faded second line, in a shade that stays legible on the panel.
        subtitle->setProperty("secondary", true);
        subtitle->setFont(smallFont(subtitle->font()));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        auto* enter = new IconLabel(QStringLiteral("return"), IconRole::SecondaryText, 14, row);
        layout->addWidget(iconBox);
        layout->addLayout(texts, 1);
        layout->addWidget(enter);
        // The child widgets ignore the mouse, so a click anywhere on the row reaches the button
        // and fires clicked.
        for (QWidget* label : {static_cast<QWidget*>(iconBox), static_cast<QWidget*>(title),
                               static_cast<QWidget*>(subtitle), static_cast<QWidget*>(enter)})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The index i stays valid because the rows are rebuilt every time m_visible changes.
        connect(row, &QPushButton::clicked, this, [this, i] { activateRow(i); });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // The stretch packs the rows at the top of the scroll area when they are fewer than its
    // height.
    m_rowsLayout->addStretch(1);
}

// Only the shared flag changes here; the listener on commandPaletteOpenChanged hides and deletes
// this widget.
void CommandPaletteView::close()
{
    m_state.setCommandPaletteOpen(false);
}

void CommandPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::hex(u"#73000000")); // translucent black
}

void CommandPaletteView::resizeEvent(QResizeEvent*)
{
    // Keep the panel centred, a little above the middle.
    const int height = qMin(m_panel->maximumHeight(), qMax(240, this->height() - 160));
    // Worked example: in a 1080×700 window the height is min(600, max(240, 540)) = 540, x = (1080
    // − 620) / 2 = 230 and y = max(40, 160 / 3) = 53. At 900 tall the height caps at 600 and y =
    // 100.
    m_panel->setGeometry((width() - m_panel->width()) / 2, qMax(40, (this->height() - height) / 3), m_panel->width(),
                         height);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event)
{
    // The event position is in this widget's coordinates, the same ones as the panel's geometry,
    // so only clicks on the backdrop close the palette.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void CommandPaletteView::keyPressEvent(QKeyEvent* event)
{
    // This covers Escape when the overlay itself has focus; the event filter covers it for the
    // field and the rows.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are intercepted; every other event passes through unchanged.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (watched == m_searchField) {
        // Return in the search field does nothing; the arrow keys go down into the rows.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
        if (key == Qt::Key_Down) {
            // With no visible rows, focusRow rejects index 0 and focus stays in the field, but the
            // key is still consumed.
            focusRow(0);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // A watched object that is not one of the current rows gets index −1 and is passed on
    // untouched.
    const auto row = m_rows.indexOf(qobject_cast<QPushButton*>(watched));
    if (row < 0)
        return QWidget::eventFilter(watched, event);
    switch (key) {
    // The index is clamped so that Down on the last row stays there instead of wrapping.
    case Qt::Key_Down: focusRow(static_cast<int>(qMin(row + 1, m_rows.size() - 1))); return true;
    case Qt::Key_Up:
        if (row == 0)
            m_searchField->setFocus(Qt::OtherFocusReason);
        else
            focusRow(static_cast<int>(row - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only the first press runs the action, so holding Enter does not run it again; the
        // repeats are still swallowed.
        if (!keyEvent->isAutoRepeat())
            activateRow(static_cast<int>(row));
        return true;
    default: return QWidget::eventFilter(watched, event);
    }
}

QList<QWidget*> CommandPaletteView::focusCycle() const
{
    QList<QWidget*> cycle{m_searchField};
    for (QPushButton* row : m_rows)
        cycle.append(row);
    return cycle;
}

void CommandPaletteView::focusRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.at(row)->setFocus(Qt::OtherFocusReason);
    // The scroll area is found by its object name and scrolled so that a row reached by the
    // keyboard is in view.
    if (auto* scroll = m_panel->findChild<QScrollArea*>(QStringLiteral("paletteList")))
        scroll->ensureWidgetVisible(m_rows.at(row));
}

bool CommandPaletteView::focusNextPrevChild(bool next)
{
    const QList<QWidget*> cycle = focusCycle();
    const auto at = cycle.indexOf(QApplication::focusWidget());
    const auto count = cycle.size();
    // The cycle always holds at least the field, so count ≥ 1. With the field and two rows, going
    // back from the field gives (0 + 2) % 3 = 2, the last row. Focus from outside the cycle lands
    // on the field.
    const auto target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    cycle.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
