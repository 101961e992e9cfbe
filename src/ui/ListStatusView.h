#pragma once

#include <QWidget>

class BusyIndicator;
class QLabel;
class QPushButton;

// What a list area shows instead of its rows: a load going on (spinner and a line), nothing to
// list (icon, title and a hint), or a failure (the reason and a button that tries again). The
// browsers share it so the three situations look and behave the same on every screen.
class ListStatusView : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Loading, Empty, Failure };

    explicit ListStatusView(QWidget* parent = nullptr);

    void showLoading(const QString& text);
    void showEmpty(const QString& iconSymbol, const QString& title, const QString& detail = {});
    void showFailure(const QString& title, const QString& detail, const QString& retryText = QStringLiteral("Retry"));

    Mode mode() const { return m_mode; }
    QString title() const;
    QString detail() const;
    BusyIndicator* busyIndicator() const { return m_busy; }
    QPushButton* retryButton() const { return m_retry; }

signals:
    void retryRequested();

private:
    void restyle();

    Mode m_mode = Mode::Empty;
    QString m_iconSymbol;
    BusyIndicator* m_busy = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_retry = nullptr;
};
