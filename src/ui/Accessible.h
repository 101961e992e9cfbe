#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

// What assistive technology (a screen reader over AT-SPI, VoiceOver) is told about the controls.
// Names come from the visible texts; roles the standard interfaces get wrong are set here.
namespace Accessible {

// Names a control, with an optional description of what it does (read after the name).
void name(QWidget* widget, const QString& text, const QString& description = {});
// Names a field after its visible label: the label becomes its buddy and its text (without a
// trailing colon) its name. A line edit's clear button is named "Clear <label>".
void label(QLabel* label, QWidget* field);
// Names a line edit's clear button (setClearButtonEnabled) after the field.
void nameClearButton(QLineEdit* field, const QString& fieldName);

// Gives a widget a role its standard interface lacks: PageTab for a tab button, RadioButton for
// one of a set of exclusive buttons, Window for the main window. Takes effect through the
// interface factory (installed with the first call); set it before the widget is first shown.
void setRole(QWidget* widget, QAccessible::Role role);

// The first control in `root`'s focus chain that takes focus from the Tab key, is shown and
// enabled; a page's scroll area (which takes focus only to scroll) is passed over.
QWidget* firstFocusable(QWidget* root);
// Gives the focus back when `sheet` hides (closed, cancelled or dropped): to the widget that had
// it when this was called, or, when that one is gone or hidden, to the first control of the
// widget `fallback` returns then. Called just before the sheet opens.
void returnFocusOnHide(QWidget* sheet, const std::function<QWidget*()>& fallback);
// Moves the focus to `previous` when it is still there to take it, else to `fallback`'s first
// control.
void restoreFocus(QWidget* previous, QWidget* fallback);

} // namespace Accessible
