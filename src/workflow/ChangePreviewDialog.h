#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ChangePreviewState;

// "Pre-Flight Changes Preview": the recent commits of the form's git reference, or the
// placeholder entry when Bitbucket returned none. Renders a ChangePreviewState.
class ChangePreviewDialog : public StyledDialog
{
    Q_OBJECT

public:
    ChangePreviewDialog(std::shared_ptr<ChangePreviewState> state, QWidget* parent = nullptr);

    void refresh();

    // The date column: an ISO-8601 time stamp cut to seconds, other text whole.
    static QString dateText(const QString& date);

private:
    std::shared_ptr<ChangePreviewState> m_state;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_baseline = nullptr; // what the target environment runs, against which the commits are new
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};
