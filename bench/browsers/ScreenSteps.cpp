/*
 * Times screen steps at checkpoints along the path to a frame: the key press, its queued events,
 * the posted update requests painted, then a forced repaint of the whole window. One stopwatch
 * feeds all three figures of a keystroke, so for each keystroke handling ≤ frame ≤ wholeWindow.
 */
#include "ScreenSteps.h"

#include "ui/SearchField.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace ScreenSteps {

void settleAndPaint(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

void paintPending()
{
    // Delivers the pending update requests now instead of waiting for the event loop to post the
    // next frame, so the paint they trigger falls inside the timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

void timeKeystroke(QWidget& window, const std::function<void()>& press, KeystrokeFigures& figures)
{
    ScreenStopwatch watch;
    press();
    QCoreApplication::processEvents();
    figures.handling.add(watch);
    paintPending();
    figures.frame.add(watch);
    window.repaint();
    figures.wholeWindow.add(watch);
}

void typeAndErase(QWidget& window, SearchField* field, const QString& text, KeystrokeFigures& figures)
{
    for (const QChar c : text)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, c.toLatin1()); }, figures);
    // One backspace per typed character, so each call ends with the field as it began and can be
    // repeated round after round.
    for (qsizetype i = 0; i < text.size(); ++i)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, Qt::Key_Backspace); }, figures);
}

} // namespace ScreenSteps
