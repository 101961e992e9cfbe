#pragma once

#include "model/JiraTransition.h"
#include "ui/StyledDialog.h"

#include <memory>

class BusyIndicator;
class IssueDetailState;
class PillLabel;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

// The issue detail sheet (580 × 420): the issue's type, key, status and summary with "Close",
// the transitions Jira offers as buttons, and a field to append a comment with "Post Comment".
// Renders an IssueDetailState and forwards the operator's actions to it.
class IssueDetailDialog : public StyledDialog
{
    Q_OBJECT

public:
    IssueDetailDialog(std::shared_ptr<IssueDetailState> state, QWidget* parent);
    ~IssueDetailDialog() override;

    // The transition buttons shown, in order.
    QList<QPushButton*> transitionButtons() const { return m_transitionButtons; }

private:
    void refresh();
    void restyle();
    void rebuildTransitionButtons();

    std::shared_ptr<IssueDetailState> m_state;
    PillLabel* m_typeBadge = nullptr;
    PillLabel* m_statusBadge = nullptr;
    QLabel* m_samplesNote = nullptr;
    BusyIndicator* m_transitionsBusy = nullptr;
    QWidget* m_transitionsBox = nullptr;
    QGridLayout* m_transitionsGrid = nullptr;
    QList<QPushButton*> m_transitionButtons;
    QList<JiraTransition> m_shownTransitions;
    QLabel* m_noTransitions = nullptr;
    QLabel* m_transitionsFailure = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_executeFailure = nullptr;
    QLineEdit* m_commentField = nullptr;
    QPushButton* m_postButton = nullptr;
    BusyIndicator* m_postBusy = nullptr;
    QLabel* m_commentFailure = nullptr;
};
