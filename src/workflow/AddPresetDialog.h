#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class QLabel;
class WorkflowState;

// "Add Custom Project Preset": edits the screen's new-preset form and saves through it; a refused
// save says which field is missing or malformed.
class AddPresetDialog : public StyledDialog
{
    Q_OBJECT

public:
    AddPresetDialog(std::shared_ptr<WorkflowState> state, QWidget* parent = nullptr);

private:
    std::shared_ptr<WorkflowState> m_state;
    QLabel* m_error = nullptr;
};
