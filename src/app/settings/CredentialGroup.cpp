#include "app/settings/CredentialGroup.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CredentialGroup::CredentialGroup(const QString& iconSymbol, const QString& title, const QString& name, QWidget* parent)
    : Card(title, parent)
    , m_iconSymbol(iconSymbol)
{
    setObjectName(name + QStringLiteral("Group"));
    m_icon = new QLabel(this);
    headerLayout()->insertWidget(0, m_icon);
    bodyLayout()->setSpacing(4);
    restyle();
}

QLineEdit* CredentialGroup::addField(const QString& label, const QString& objectName, bool secret, bool address,
                                     const QString& placeholder)
{
    auto* labelRow = new QHBoxLayout();
    labelRow->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setProperty("secondary", true);
    QFont font = caption->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    labelRow->addWidget(caption);
    if (secret) {
        auto* lock = new QLabel(this);
        m_locks.append(lock);
        labelRow->addWidget(lock);
    }
    labelRow->addStretch(1);
    if (bodyLayout()->count() > 0)
        bodyLayout()->addSpacing(6);
    bodyLayout()->addLayout(labelRow);

    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    field->setClearButtonEnabled(false);
    bodyLayout()->addWidget(field);

    if (address) {
        auto* problem = new QLabel(this);
        problem->setObjectName(objectName + QStringLiteral("Problem"));
        problem->setProperty("tone", QStringLiteral("danger"));
        problem->setWordWrap(true);
        problem->hide();
        bodyLayout()->addWidget(problem);
        m_problems.append({field, problem});
    }
    restyle();
    return field;
}

QLabel* CredentialGroup::problemLabel(QLineEdit* field) const
{
    for (const auto& [edit, label] : m_problems) {
        if (edit == field)
            return label;
    }
    return nullptr;
}

void CredentialGroup::addCaption(const QString& text)
{
    auto* caption = new QLabel(text, this);
    caption->setProperty("secondary", true);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    bodyLayout()->addSpacing(10);
    bodyLayout()->addWidget(caption);
}

void CredentialGroup::addHint(const QString& text)
{
    auto* hint = new QLabel(text, this);
    hint->setObjectName(objectName() + QStringLiteral("Hint"));
    hint->setProperty("secondary", true);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    hint->setFont(font);
    bodyLayout()->addSpacing(8);
    bodyLayout()->addWidget(hint);
}

void CredentialGroup::addTestRow()
{
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_test = new QPushButton(QStringLiteral("Test"), this);
    m_test->setObjectName(objectName().chopped(5) + QStringLiteral("TestButton"));
    m_test->setProperty("secondary", true);
    m_test->setCursor(Qt::PointingHandCursor);
    // Disabled while its ping runs: a click must not push the focus into the next field.
    m_test->setFocusPolicy(Qt::TabFocus);
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(objectName().chopped(5) + QStringLiteral("TestResult"));
    m_testResult->setWordWrap(true);
    m_testResult->setMinimumWidth(1);
    row->addWidget(m_test, 0, Qt::AlignTop);
    row->addWidget(m_testResult, 1);
    bodyLayout()->addSpacing(8);
    bodyLayout()->addLayout(row);
    bodyLayout()->addStretch(1);
    restyle();
}

void CredentialGroup::restyle()
{
    const bool dark = Theme::isDark();
    const qreal ratio = devicePixelRatioF();
    m_icon->setPixmap(Icons::pixmap(m_iconSymbol, ThemeColors::accent(), 18, ratio));
    for (QLabel* lock : std::as_const(m_locks))
        lock->setPixmap(Icons::pixmap(QStringLiteral("lock.fill"), ThemeColors::successText(dark), 11, ratio));
    if (m_test)
        m_test->setIcon(Icons::icon(QStringLiteral("bolt.horizontal.circle.fill"), ThemeColors::textSecondary(dark)));
}
