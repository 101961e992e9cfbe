#pragma once

#include "ui/IconRole.h"

#include <QIconEngine>

#include <optional>

class QColor;

// Paints a bundled symbol in the colour of a theme role as the theme is at paint time: a button
// or label showing it is right after any theme change without its icon being set again. A
// checkable button can take another role while checked (QIcon::On).
class ThemedIconEngine final : public QIconEngine
{
public:
    ThemedIconEngine(QString symbolName, IconRole role, std::optional<IconRole> checkedRole = std::nullopt);

    // The colour of `role` in the dark or the light theme.
    static QColor color(IconRole role, bool isDark);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;

private:
    QString m_symbolName;
    IconRole m_role;
    std::optional<IconRole> m_checkedRole;
};
