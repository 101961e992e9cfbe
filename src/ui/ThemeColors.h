#pragma once

#include <QColor>

// The colour roles of the two themes. Painted code and the application palette both read these,
// so a role changes in one place only.
namespace ThemeColors {

// Page background of the screens.
QColor bg(bool isDark);
// Background of cards and panels.
QColor cardBg(bool isDark);
// Outline of cards.
QColor cardBorder(bool isDark);
// Background of the header bar.
QColor headerBg(bool isDark);
// Rule under the header bar; dividers.
QColor headerBorder(bool isDark);
// Main text.
QColor textPrimary(bool isDark);
// Captions, paths and other secondary text.
QColor textSecondary(bool isDark);
// Background of text and search fields.
QColor inputBg(bool isDark);

// Toolbar strip at the top of the Bitbucket and Jira screens; header of the History detail sheet.
QColor toolbarBg(bool isDark);
// Outline of chips, filter buttons and framed labels.
QColor chipBorder(bool isDark);
// Outline of secondary buttons.
QColor secondaryButtonBorder(bool isDark);
// Panels of the repository inspector and of the change-preview dialog.
QColor inspectorPanelBg(bool isDark);
// Text areas of the export, import and live-probe dialogs.
QColor textAreaBg(bool isDark);
// Borders of those text areas.
QColor textAreaBorder(bool isDark);

// The accent of primary actions, success marks and console text; the same in both themes.
QColor accent();

// Text that carries a meaning. The dark column keeps the meaning colours as they are; the light
// column takes a deeper shade of the same hue wherever the bright one is too faint to read on a
// light background (at least 4.5:1 for body text, 3:1 for bold text and button labels).
QColor successText(bool isDark);      // success marks, "OK", console success lines
QColor dangerText(bool isDark);       // failures, the errors filter
QColor consoleErrorText(bool isDark); // console error lines
QColor warningText(bool isDark);      // warnings, slow latency
QColor consolePlainText(bool isDark); // console lines of no particular tone
QColor placeholderText(bool isDark);  // hints inside empty text fields

// The two deployment zones, drawn bold; the same in both themes.
QColor devZone();
QColor uatZone();
// Selection and selected chips; the same in both themes.
QColor selection();
// Fill of a selected sidebar row behind white text (the selection blue is too light for it).
QColor selectionFill();
// The outline of the control that has the keyboard focus: at least 3:1 against the page, the
// cards, the header and the fields it is drawn on.
QColor focusRing(bool isDark);

// Fills behind white labels: primary buttons and the errors filter while it is selected.
QColor accentFill();
QColor dangerFill();

} // namespace ThemeColors
