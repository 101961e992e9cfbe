#pragma once

#include "ui/StyledDialog.h"

#include <memory>

class ConsoleView;
class JenkinsConsoleState;
class QLabel;
class QPushButton;
class QStackedWidget;

// The live console: "Live Console: <job>" over the job's path with "Refresh" and "Close", a line
// that says which build is shown and whether it is followed live, a note with a link to the whole
// log when only its end is kept, and the log itself, emerald on near-black, following the newest
// line unless the operator scrolled up. Renders a JenkinsConsoleState.
class JenkinsConsoleDialog : public StyledDialog
{
    Q_OBJECT

public:
    JenkinsConsoleDialog(std::shared_ptr<JenkinsConsoleState> state, QWidget* parent);
    ~JenkinsConsoleDialog() override;

    ConsoleView* consoleView() const { return m_view; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* placeholderLabel() const { return m_placeholder; }
    QLabel* cutNoticeLabel() const { return m_cutNotice; }
    QPushButton* refreshButton() const { return m_refresh; }

    // "212.4 MB", "980 KB", "512 bytes".
    static QString sizeText(qint64 bytes);

private:
    void refresh();
    void restyle();

    std::shared_ptr<JenkinsConsoleState> m_state;
    QPushButton* m_refresh = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_cutNotice = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_placeholder = nullptr;
    ConsoleView* m_view = nullptr;
};
