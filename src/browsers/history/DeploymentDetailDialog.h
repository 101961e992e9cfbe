#pragma once

#include <QDialog>

class ConsoleView;
class DeploymentDetailState;
class DialogHeader;
class QGridLayout;
class QLabel;
class QStackedWidget;

// The deployment detail sheet: "Deployment #<id>" with its status badge, the project and zone,
// the meta grid and the recorded log. Opened with open(); "Close" and Escape reject it, and the
// owner closes the state on `finished`. Renders a DeploymentDetailState.
class DeploymentDetailDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeploymentDetailDialog(DeploymentDetailState& state, QWidget* parent = nullptr);

    ConsoleView* logView() const { return m_log; }

private:
    void refresh();

    DeploymentDetailState& m_state;
    DialogHeader* m_header = nullptr;
    QLabel* m_status = nullptr;
    QGridLayout* m_grid = nullptr;
    QStackedWidget* m_logStack = nullptr;
    ConsoleView* m_log = nullptr;
    QLabel* m_noLogs = nullptr;
};
