#pragma once

#include <QFrame>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// A transient message pill at the bottom centre of its host widget: a green check mark and a
// text. It fades in and out; how long it stays is up to the caller.
class Toast : public QFrame
{
    Q_OBJECT

public:
    explicit Toast(QWidget* host);

    void showMessage(const QString& message);
    void dismiss();
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reposition();

    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
};
