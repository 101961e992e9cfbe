#pragma once

#include "model/JenkinsParameterDef.h"

#include <QFrame>

#include <memory>

class JenkinsBuildState;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

// One parameter of the build dialog: its name and type with "Paste" and "Copy", then its
// editor: a drop-down for a choice parameter, a check box for a boolean one, else a one-line
// text field whose context menu offers "Paste", "Copy" and "Clear". Edits go to the dialog's
// state, and the editor shows the state's value.
class BuildParameterEditor : public QFrame
{
    Q_OBJECT

public:
    BuildParameterEditor(const JenkinsParameterDef& parameter, std::shared_ptr<JenkinsBuildState> state,
                         QWidget* parent = nullptr);

    const JenkinsParameterDef& parameter() const { return m_parameter; }
    // Shows the state's value (without moving the cursor of a field being typed in).
    void refresh();

    QLineEdit* textField() const { return m_field; }
    QComboBox* choiceBox() const { return m_choices; }
    QCheckBox* checkBox() const { return m_check; }
    QPushButton* pasteButton() const { return m_paste; }
    QPushButton* copyButton() const { return m_copy; }
    // The text field's context menu (Paste, Copy, Clear); the caller shows and deletes it.
    QMenu* createContextMenu();

private:
    void restyle();

    JenkinsParameterDef m_parameter;
    std::shared_ptr<JenkinsBuildState> m_state;
    QLineEdit* m_field = nullptr;
    QComboBox* m_choices = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_copy = nullptr;
};
