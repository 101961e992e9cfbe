#pragma once

#include "ui/Card.h"

#include <QList>

class IconLabel;
class QLabel;
class QLineEdit;
class QPushButton;

// One group of "API Credentials & Endpoints": a titled card of labelled single-line fields (a
// secret one masked, with a lock by its label; cut and copy do nothing there, and its undo brings
// back any edit), a hint where the token comes from, and a "Test" button with its result.
class CredentialGroup : public Card
{
    Q_OBJECT

public:
    CredentialGroup(const QString& iconSymbol, const QString& title, const QString& name, QWidget* parent = nullptr);

    // A labelled field named `objectName`; an address field also gets a line for its problem,
    // named `objectName` + "Problem".
    QLineEdit* addField(const QString& label, const QString& objectName, bool secret, bool address,
                        const QString& placeholder = {});
    QLabel* problemLabel(QLineEdit* field) const;
    // A small caption that starts a less used part of the group.
    void addCaption(const QString& text);
    void addHint(const QString& text);
    // The "Test" row; call once, after the fields.
    void addTestRow();

    QPushButton* testButton() const { return m_test; }
    QLabel* testResult() const { return m_testResult; }

private:
    IconLabel* m_icon = nullptr;
    // What the group connects to ("Jira"), for the names of its controls.
    QString m_service;
    QList<QPair<QLineEdit*, QLabel*>> m_problems;
    QPushButton* m_test = nullptr;
    QLabel* m_testResult = nullptr;
};
