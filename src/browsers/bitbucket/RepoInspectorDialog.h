#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class ListStatusView;
class QListView;
class QStackedWidget;
class RepoDetailDelegate;
class RepoDetailModel;
class RepoInspectorState;
class SegmentedControl;

// The repository inspector sheet (600 × 480): the repository's header with "Send to Workflow ➔"
// and "Close", four tabs with their counts, and the selected tab's rows with their hand-offs.
// Renders a RepoInspectorState and forwards the operator's actions to it.
class RepoInspectorDialog : public StyledDialog
{
    Q_OBJECT

public:
    RepoInspectorDialog(std::shared_ptr<RepoInspectorState> state, QWidget* parent);
    ~RepoInspectorDialog() override;

    QListView* detailList() const { return m_list; }
    RepoDetailDelegate* detailDelegate() const { return m_delegate; }
    ListStatusView* statusView() const { return m_status; }
    SegmentedControl* tabControl() const { return m_tabs; }

private:
    void refresh();

    std::shared_ptr<RepoInspectorState> m_state;
    QPushButton* m_sendButton = nullptr;
    SegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    ListStatusView* m_status = nullptr;
    QWidget* m_listPage = nullptr;
    QString m_shownTab;
    QListView* m_list = nullptr;
    QPushButton* m_loadMore = nullptr;
    RepoDetailModel* m_model = nullptr;
    RepoDetailDelegate* m_delegate = nullptr;
};
