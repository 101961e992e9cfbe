/*
 * Shows one installer step as an icon beside its label, redrawn whenever the step's state changes.
 * The constructor lays out icon and label with no margins and draws the initial pending look.
 * `setState` redraws only on a real change, and `render` picks the symbol and colour for the state
 * and bolds the label for every state except pending.
 */
#include "update/UpdateStepBadge.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "update/UpdateDialogPalette.h"

#include <QHBoxLayout>
#include <QLabel>

UpdateStepBadge::UpdateStepBadge(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_label(new QLabel(label, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_label->setObjectName(QStringLiteral("stepBadgeLabel"));
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    render();
}

// Setting the same state again returns early, so repeated updates do not rebuild the pixmap or
// restyle the label.
void UpdateStepBadge::setState(UpdateDialogState::BadgeState state)
{
    if (m_state == state)
        return;
    m_state = state;
    render();
}

QString UpdateStepBadge::text() const
{
    return m_label->text();
}

void UpdateStepBadge::render()
{
    using State = UpdateDialogState::BadgeState;
    // Pending, and any state not matched below, keeps the hollow circle in the secondary text
    // colour.
    QString symbol = QStringLiteral("circle");
    QColor color = UpdateDialogPalette::secondaryText();
    if (m_state == State::Done) {
        symbol = QStringLiteral("checkmark.circle.fill");
        color = UpdateDialogPalette::emerald();
    } else if (m_state == State::Failed) {
        symbol = QStringLiteral("xmark.circle.fill");
        color = UpdateDialogPalette::red();
    } else if (m_state == State::Active) {
        symbol = QStringLiteral("arrow.triangle.2.circlepath.circle.fill");
        color = UpdateDialogPalette::blue();
    }
    // The icon is drawn 14 pixels wide at the widget's device pixel ratio.
    m_icon->setPixmap(Icons::pixmap(symbol, color, 14, devicePixelRatioF()));
    const bool strong = m_state != State::Pending;
    // The sheet colours labels in the dialog's text colour; a pending step's is the secondary one.
    // Set before the font: polishing the label again resets a font set earlier.
    Theme::setStyleProperty(m_label, "secondary", !strong);
    QFont font = m_label->font();
    font.setBold(strong);
    m_label->setFont(font);
}
