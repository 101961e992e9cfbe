#pragma once

#include "ui/ListContent.h"

#include <QFrame>

#include <optional>

class QLabel;

// One line inside a screen that qualifies what the screen shows, such as "these are samples" or
// "only part of the list arrived". Hidden while it has no text; error notices are drawn red.
class InlineNotice : public QFrame
{
    Q_OBJECT

public:
    explicit InlineNotice(QWidget* parent = nullptr);

    void showNotice(const QString& text, bool error = false);
    // A screen state's notice: shown with its own symbol, or hidden when there is none.
    void showNotice(const std::optional<ScreenNotice>& notice);
    // The symbol shown in front of an info notice (an error notice keeps its warning sign); an
    // empty symbol restores the default one.
    void setIconSymbol(const QString& symbol);
    void clearNotice();
    QString text() const;
    bool isError() const { return m_error; }

private:
    void restyle();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    bool m_error = false;
    QString m_iconSymbol;
};
