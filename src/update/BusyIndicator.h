#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small spinning arc: work is going on. It only animates while it is shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int side = 14, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color = QColor(0x94, 0xa3, 0xb8);
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};
