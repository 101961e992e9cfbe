#pragma once

#include "ui/Card.h"

class BusyIndicator;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class SoftwareUpdateState;

// The settings screen's "Software Updates" card: the version with its badge, what the last check
// found, the installer image, the check, the two update preferences and the testing menu.
class SoftwareUpdateSection : public Card
{
    Q_OBJECT

public:
    SoftwareUpdateSection(SoftwareUpdateState& state, QWidget* parent = nullptr);

    QMenu* testingMenu() const { return m_testingMenu; }
    void refresh();

private:
    // The busy indicator's colour; the icons follow the theme by themselves.
    void restyle();

    SoftwareUpdateState& m_state;
    QLabel* m_version = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_channel = nullptr;
    QLabel* m_installation = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    BusyIndicator* m_checkSpinner = nullptr;
    QPushButton* m_testingButton = nullptr;
    QMenu* m_testingMenu = nullptr;
    QCheckBox* m_autoCheck = nullptr;
    QCheckBox* m_includeBeta = nullptr;
    QLabel* m_saveProblem = nullptr;
};
