#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class WorkflowState;

// "Add Custom Project Preset": edits the state's new-preset form and saves through it.
class AddPresetDialog : public StyledDialog
{
    Q_OBJECT

public:
    AddPresetDialog(std::shared_ptr<WorkflowState> state, QWidget* parent = nullptr);

private:
    std::shared_ptr<WorkflowState> m_state;
};
