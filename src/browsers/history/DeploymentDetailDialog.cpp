/*
 * Builds the deployment detail sheet once, then refills it from DeploymentDetailState whenever the
 * state emits changed. The header gets the title, the subtitle and a status badge. The meta grid
 * is torn down and rebuilt from the state's label and value pairs. A stacked widget shows either
 * the console log or a no-logs notice. The constructor calls refresh itself so a record already
 * open appears without waiting for a signal.
 */
#include "browsers/history/DeploymentDetailDialog.h"

#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/ElidedValueLabel.h"
#include "browsers/history/HistoryPalette.h"
#include "ui/ConsoleView.h"
#include "ui/DialogHeader.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Meta cells flow row by row across this many columns, each given the same stretch so the columns
// share the width evenly.
constexpr int GridColumns = 3;
// Values come from the ledger, which any tool may write: one readable line each.
constexpr qsizetype ShownValueLength = 200;

} // namespace

DeploymentDetailDialog::DeploymentDetailDialog(DeploymentDetailState& state, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("deploymentDetailDialog"));
    // Window-modal: only input to the parent's window is blocked while the sheet is shown.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Deployment Details"));
    resize(760, 640);
    setMinimumSize(620, 480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new DialogHeader(this, QString(), QStringLiteral("Close"), 1.3);
    m_header->setObjectName(QStringLiteral("detailHeader"));
    m_header->setProperty("frame", QStringLiteral("toolbar"));
    m_header->rowLayout()->setContentsMargins(20, 16, 20, 16);
    m_header->titlesLayout()->setSpacing(4);
    m_header->titleLabel()->setObjectName(QStringLiteral("detailTitleLabel"));
    m_header->subtitleLabel()->setObjectName(QStringLiteral("detailSubtitleLabel"));
    m_header->dismissButton()->setObjectName(QStringLiteral("detailCloseButton"));
    m_status = new QLabel(m_header);
    m_status->setObjectName(QStringLiteral("detailStatusBadge"));
    m_header->addBesideTitle(m_status, DialogHeader::Side::AfterTitle, 10);
    outer->addWidget(m_header);

    auto* body = new QWidget(this);
    body->setProperty("page", true);
    body->setAttribute(Qt::WA_StyledBackground);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 16, 20, 20);
    bodyLayout->setSpacing(14);
    m_grid = new QGridLayout();
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    for (int column = 0; column < GridColumns; ++column)
        m_grid->setColumnStretch(column, 1);
    bodyLayout->addLayout(m_grid);

    m_logStack = new QStackedWidget(body);
    m_log = new ConsoleView(m_logStack);
    m_log->setObjectName(QStringLiteral("detailLogView"));
    m_log->setProperty("console", QStringLiteral("log"));
    m_log->consoleModel()->setToneColors({{HistoryPalette::logText(), QColor()}});
    m_noLogs = new QLabel(DeploymentDetailState::noLogsText(), m_logStack);
    m_noLogs->setObjectName(QStringLiteral("detailNoLogsLabel"));
    m_noLogs->setProperty("console", QStringLiteral("log"));
    m_noLogs->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noLogs->setMargin(12);
    // The no-logs notice uses the system fixed-pitch font and the same console property as the
    // log, so it takes the log's place in the same style.
    m_noLogs->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_logStack->addWidget(m_log);
    m_logStack->addWidget(m_noLogs);
    bodyLayout->addWidget(m_logStack, 1);
    outer->addWidget(body, 1);

    // Every state change rebuilds the whole sheet; the direct call covers a state that was opened
    // before this dialog was built.
    connect(&m_state, &DeploymentDetailState::changed, this, &DeploymentDetailDialog::refresh);
    refresh();
}

void DeploymentDetailDialog::refresh()
{
    // A closed state leaves every widget as it was; nothing is cleared here.
    if (!m_state.isOpen())
        return;
    // The subtitle and status come from the ledger, so each is forced onto one line and cut, to
    // 200 and 40 characters respectively.
    m_header->setTexts(m_state.title(), RowPainter::singleLine(m_state.subtitle(), ShownValueLength));
    m_status->setText(RowPainter::singleLine(m_state.statusText(), 40));
    // Any status other than exactly SUCCESS, an empty one included, gets the danger badge.
    Theme::setStyleProperty(m_status, "badge",
                            m_state.isSuccess() ? QStringLiteral("success") : QStringLiteral("danger"));

    // Each previous cell is taken out of the grid and deleted, both its widget and its layout
    // item. Without this, the new cells would be stacked over the old ones at the same grid
    // positions on every refresh.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QList<QPair<QString, QString>> items = m_state.metaItems();
    for (int i = 0; i < items.size(); ++i) {
        // metaItem(label, value)
        auto* item = new QFrame(this);
        item->setProperty("frame", QStringLiteral("metaItem"));
        auto* layout = new QVBoxLayout(item);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(3);
        auto* label = new QLabel(items.at(i).first, item);
        label->setProperty("secondary", true);
        QFont labelFont = label->font();
        labelFont.setBold(true);
        labelFont.setPointSizeF(labelFont.pointSizeF() * 0.8);
        label->setFont(labelFont);
        // Cut with "…" at the cell's edge; the whole value in the tool tip and on "Copy".
        auto* value = new ElidedValueLabel(item);
        // The object name carries the cell's position, for example metaValue3 for the fourth pair,
        // so each value label can be found by name.
        value->setObjectName(QStringLiteral("metaValue") + QString::number(i));
        value->setFont(mono);
        value->setValue(items.at(i).second);
        value->setLabel(items.at(i).first);
        layout->addWidget(label);
        layout->addWidget(value);
        // Item i lands at row i / 3, column i % 3; the nine pairs metaItems returns fill a 3 by 3
        // grid, and the last one (i = 8) goes to row 2, column 2.
        m_grid->addWidget(item, i / GridColumns, i % GridColumns);
    }

    // Without logs, the console is emptied as well as hidden, so it holds no lines from an earlier
    // record.
    if (m_state.hasLogs()) {
        m_log->setLines(m_state.logLines());
        m_logStack->setCurrentWidget(m_log);
    } else {
        m_log->setLines({});
        m_logStack->setCurrentWidget(m_noLogs);
    }
}
