#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class WorkflowState;

// "API Test Probe & Health Inspector": method, URL, Send, status, latency and payload, all
// bound to the live-probe fields of the workflow state.
class ProbeDialog : public StyledDialog
{
    Q_OBJECT

public:
    ProbeDialog(std::shared_ptr<WorkflowState> state, QWidget* parent = nullptr);

    void refresh();

private:
    std::shared_ptr<WorkflowState> m_state;
    QComboBox* m_method = nullptr;
    QLineEdit* m_url = nullptr;
    QPushButton* m_send = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_latencyCaption = nullptr;
    QLabel* m_latency = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_size = nullptr;
    QPlainTextEdit* m_body = nullptr;
};
