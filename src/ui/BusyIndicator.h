#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

// A small spinning arc, in the accent colour unless given another, that says work is going on. It
// turns only while it is shown, so a hidden indicator costs nothing, and lets clicks through to
// what lies under it (a button it sits in).
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int size = 28, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    std::optional<QColor> m_color;
    int m_size = 28;
    int m_angle = 0;
};
