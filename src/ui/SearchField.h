#pragma once

#include <QLineEdit>

class QAction;

// A one-line search field: a magnifying glass in front and, while it holds text, a button that
// clears it (Escape clears it too). Every keystroke is reported through textChanged.
class SearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchField(const QString& placeholder, QWidget* parent = nullptr);

    QAction* clearAction() const { return m_clear; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    QAction* m_search = nullptr;
    QAction* m_clear = nullptr;
};
