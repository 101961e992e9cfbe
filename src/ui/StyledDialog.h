#pragma once

#include "ui/DialogHeader.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A sheet-like dialog: a header with an icon, a title, a subtitle and one dismiss button, then
// the content. Opened with open(); the dismiss button and Escape both reject it, so owners
// watch `finished` to learn it closed.
class StyledDialog : public QDialog
{
    Q_OBJECT

public:
    StyledDialog(const QString& iconSymbol, const QString& title, const QString& subtitle, const QString& dismissText,
                 QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_content; }
    DialogHeader* header() const { return m_header; }
    // The header row; the dismiss button is its last item.
    QHBoxLayout* headerLayout() const { return m_header->rowLayout(); }
    // The column of the title over the subtitle, for dialogs that put more beside the title.
    QVBoxLayout* titlesLayout() const { return m_header->titlesLayout(); }
    QLabel* titleLabel() const { return m_header->titleLabel(); }
    QLabel* subtitleLabel() const { return m_header->subtitleLabel(); }
    QPushButton* dismissButton() const { return m_header->dismissButton(); }

    // Shows a title and subtitle (an empty one hidden) and names the window after the title.
    void setHeading(const QString& title, const QString& subtitle);
    // A scrolling column under the header taking the room left: the body of a long dialog.
    // Widgets added to the returned layout belong to its parentWidget().
    QVBoxLayout* addScrollingBody(const QString& objectName = QString());

private:
    DialogHeader* m_header = nullptr;
    QVBoxLayout* m_content = nullptr;
};
