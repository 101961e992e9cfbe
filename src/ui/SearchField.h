#pragma once

#include <QLineEdit>

class QAction;

// A one-line search field: a magnifying glass in front and, while it holds text, a button that
// clears it (Escape clears it too). Every keystroke is reported through textChanged. Qt shows
// both as tool buttons, which take their accessible names from the actions' texts.
class SearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchField(const QString& placeholder, QWidget* parent = nullptr);

    QAction* clearAction() const { return m_clear; }

    // What the field is called for assistive technology ("Search repositories"): a placeholder
    // is no name, and it goes as soon as something is typed. The clear button is named after it.
    void setName(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    QAction* m_search = nullptr;
    QAction* m_clear = nullptr;
};
