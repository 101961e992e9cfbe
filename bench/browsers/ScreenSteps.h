#pragma once

#include "StepFigures.h"

#include <functional>

class QString;
class QWidget;
class SearchField;

// Screen steps timed to the frame they end in, as the event loop paints it.
namespace ScreenSteps {

// Runs what the event loop has queued (delayed layouts), then paints the whole window now.
void settleAndPaint(QWidget& window);
// Paints what the last step marked dirty, as the event loop would for the next frame.
void paintPending();

struct KeystrokeFigures
{
    StepFigures frame;       // key press to the changed parts painted
    StepFigures handling;    // key press to the list laid out, before painting
    StepFigures wholeWindow; // key press to the whole window repainted (an upper bound)
};

void timeKeystroke(QWidget& window, const std::function<void()>& press, KeystrokeFigures& figures);
// Types `text` one key at a time, then erases it, timing each keystroke to its painted frame.
void typeAndErase(QWidget& window, SearchField* field, const QString& text, KeystrokeFigures& figures);

} // namespace ScreenSteps
