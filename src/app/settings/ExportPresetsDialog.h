#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class ExportPresetsState;
class QPlainTextEdit;

// "Export Team Presets": the presets' sharing text, selectable, and a button that copies it.
class ExportPresetsDialog : public StyledDialog
{
    Q_OBJECT

public:
    explicit ExportPresetsDialog(std::shared_ptr<ExportPresetsState> state, QWidget* parent = nullptr);

private:
    std::shared_ptr<ExportPresetsState> m_state;
    QPlainTextEdit* m_text = nullptr;
};
