#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class ProbeState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class WorkflowState;

// "API Test Probe & Health Inspector": method, URL, Send, status, latency and payload, all
// bound to the probe state of the workflow screen.
class ProbeDialog : public StyledDialog
{
    Q_OBJECT

public:
    ProbeDialog(std::shared_ptr<WorkflowState> workflow, QWidget* parent = nullptr);

    void refresh();

private:
    std::shared_ptr<WorkflowState> m_workflow; // the toast of "Copy Payload"
    std::shared_ptr<ProbeState> m_state;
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
    QString m_shownPayload;
};
