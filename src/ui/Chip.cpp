/*
 * Marks the button for the theme's chip style and gives it a hand cursor.
 */
#include "ui/Chip.h"

Chip::Chip(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setProperty("chip", true);
    setCursor(Qt::PointingHandCursor);
}
