#pragma once

#include <QFrame>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The header of a dialog: an optional icon, the title over a subtitle, buttons of the dialog's
// own, and one dismiss button at the end that rejects the dialog. The texts are shown as plain
// text, for they mostly come from a service (a job's path, an issue's summary).
class DialogHeader : public QFrame
{
    Q_OBJECT

public:
    enum class Side { BeforeTitle, AfterTitle };

    DialogHeader(QDialog* dialog, const QString& iconSymbol, const QString& dismissText, qreal titleScale = 1.2);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* dismissButton() const { return m_dismiss; }
    // The row of the icon, the titles, the buttons and the dismiss button (its last item).
    QHBoxLayout* rowLayout() const { return m_row; }
    // The column of the title over the subtitle.
    QVBoxLayout* titlesLayout() const { return m_titles; }

    // The title and the subtitle; an empty subtitle is hidden.
    void setTexts(const QString& title, const QString& subtitle);
    // The subtitle in the fixed-pitch font, a little smaller: for a path.
    void setSubtitleIsPath();
    // A widget on the title's line (a badge), before or after the title, `spacing` apart.
    void addBesideTitle(QWidget* widget, Side side, int spacing = 8);
    // A button of the dialog's own, just before the dismiss button.
    void addButton(QPushButton* button);

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_dismiss = nullptr;
    QHBoxLayout* m_row = nullptr;
    QVBoxLayout* m_titles = nullptr;
    QHBoxLayout* m_titleLine = nullptr; // made when a widget first joins the title
};
