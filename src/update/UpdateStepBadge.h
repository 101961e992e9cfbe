#pragma once

#include "update/UpdateDialogState.h"

#include <QWidget>

class QLabel;

// One step of the installer: an icon (done, being worked on, pending) and its label.
class UpdateStepBadge : public QWidget
{
    Q_OBJECT

public:
    UpdateStepBadge(const QString& label, QWidget* parent = nullptr);

    void setState(UpdateDialogState::BadgeState state);
    UpdateDialogState::BadgeState state() const { return m_state; }
    QString text() const;

private:
    void render();

    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    UpdateDialogState::BadgeState m_state = UpdateDialogState::BadgeState::Pending;
};
