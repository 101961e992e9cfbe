#pragma once

#include <QPushButton>

// A small outlined button (theme property chip="true"); checked draws it as selected.
class Chip : public QPushButton
{
    Q_OBJECT

public:
    explicit Chip(const QString& text = {}, QWidget* parent = nullptr);
};
