#pragma once

#include <QWidget>

class QTimer;

// A small spinning arc in the accent colour that says work is going on. It turns only while it
// is shown, so a hidden indicator costs nothing.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int size = 28, QWidget* parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_size = 28;
    int m_angle = 0;
};
