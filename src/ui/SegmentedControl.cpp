#include "ui/SegmentedControl.h"

#include "ui/Accessible.h"
#include "ui/Chip.h"

#include <QButtonGroup>
#include <QHBoxLayout>

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::segmentClicked);
}

QPushButton* SegmentedControl::addSegment(const QString& text, const QString& objectName)
{
    auto* button = new Chip(text, this);
    button->setObjectName(objectName);
    button->setCheckable(true);
    // One choice of several: read as a radio button with its state, and the arrow keys move
    // between the segments (an exclusive group's buttons do that).
    Accessible::setRole(button, QAccessible::RadioButton);
    m_group->addButton(button, m_group->buttons().size());
    m_layout->addWidget(button);
    if (m_group->buttons().size() == 1)
        button->setChecked(true);
    return button;
}

QPushButton* SegmentedControl::segment(int index) const
{
    return qobject_cast<QPushButton*>(m_group->button(index));
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

void SegmentedControl::clearSelection()
{
    QAbstractButton* checked = m_group->checkedButton();
    if (!checked)
        return;
    // An exclusive group keeps one button checked: let go of it for the moment.
    m_group->setExclusive(false);
    checked->setChecked(false);
    m_group->setExclusive(true);
}
