#pragma once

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
    // The header row; the dismiss button is its last item.
    QHBoxLayout* headerLayout() const { return m_header; }
    // The column of the title over the subtitle, for dialogs that put more beside the title.
    QVBoxLayout* titlesLayout() const { return m_titles; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* dismissButton() const { return m_dismiss; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_dismiss = nullptr;
    QHBoxLayout* m_header = nullptr;
    QVBoxLayout* m_titles = nullptr;
    QVBoxLayout* m_content = nullptr;
};
