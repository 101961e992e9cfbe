#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A rounded card (theme property card="true") with an optional title row. The title row has
// room on the right for the card's own actions.
class Card : public QFrame
{
    Q_OBJECT

public:
    explicit Card(const QString& title = {}, QWidget* parent = nullptr);

    QHBoxLayout* headerLayout() const { return m_header; }
    QVBoxLayout* bodyLayout() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }

private:
    QHBoxLayout* m_header = nullptr;
    QVBoxLayout* m_body = nullptr;
    QLabel* m_title = nullptr;
};
