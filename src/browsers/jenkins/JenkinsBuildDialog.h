#pragma once

#include "model/JenkinsParameterDef.h"
#include "ui/StyledDialog.h"

#include <memory>

class BuildOutcomeBanner;
class BuildParameterEditor;
class BusyIndicator;
class JenkinsBuildState;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The build dialog: "Trigger Build: <job>" over the job's path, the outcome banner, the job's
// parameters (or the spinner while they load, or why they could not be read), and "Cancel" and
// "Execute Build". Renders a JenkinsBuildState and forwards the operator's actions to it.
class JenkinsBuildDialog : public StyledDialog
{
    Q_OBJECT

public:
    JenkinsBuildDialog(std::shared_ptr<JenkinsBuildState> state, QWidget* parent);
    ~JenkinsBuildDialog() override;

    QList<BuildParameterEditor*> editors() const { return m_editors; }
    BuildParameterEditor* editor(const QString& parameterName) const;
    BuildOutcomeBanner* banner() const { return m_banner; }
    QPushButton* executeButton() const { return m_execute; }

private:
    void refresh();
    void rebuildEditors();

    std::shared_ptr<JenkinsBuildState> m_state;
    BuildOutcomeBanner* m_banner = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_noParameters = nullptr;
    QVBoxLayout* m_editorLayout = nullptr;
    QList<BuildParameterEditor*> m_editors;
    QList<JenkinsParameterDef> m_editorParameters; // what the editors were made for
    BusyIndicator* m_triggering = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_execute = nullptr;
};
