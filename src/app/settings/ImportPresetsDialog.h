#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class ImportPresetsState;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Import Team Presets": a text editor for a teammate's presets JSON, "Paste from Clipboard",
// "Import Presets" and the import's message, bound to the import sheet's state.
class ImportPresetsDialog : public StyledDialog
{
    Q_OBJECT

public:
    explicit ImportPresetsDialog(std::shared_ptr<ImportPresetsState> state, QWidget* parent = nullptr);

    void refresh();

private:
    std::shared_ptr<ImportPresetsState> m_state;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_import = nullptr;
};
