#pragma once

#include <QFrame>

class QLabel;

// The build dialog's outcome: a check mark and "Build successfully queued! …" in green on a pale
// green ground, or a cross, the refusal and Jenkins' reason in red on a pale red one.
class BuildOutcomeBanner : public QFrame
{
    Q_OBJECT

public:
    explicit BuildOutcomeBanner(QWidget* parent = nullptr);

    void showOutcome(bool success, const QString& message, const QString& detail);
    bool isSuccess() const { return m_success; }
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    bool m_success = true;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
};
