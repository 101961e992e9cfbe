#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// Notices the operator must see once, such as a damaged file that was kept aside or a save that
// failed: one row each across the top of the window, until the operator dismisses it. Error
// notices are drawn red. The same text is not shown twice at a time.
class NoticeBanner : public QWidget
{
    Q_OBJECT

public:
    explicit NoticeBanner(QWidget* parent = nullptr);

    void showNotice(const QString& text, bool error);
    // The texts shown, oldest first.
    QStringList notices() const;

private:
    void dismiss(QWidget* row);

    QVBoxLayout* m_rows = nullptr;
};
