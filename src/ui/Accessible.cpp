#include "ui/Accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr const char* roleProperty = "accessibleRole";

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    static const QChar marker = QChar(0xfffe);
    text.replace(QStringLiteral("&&"), QString(marker));
    text.remove(QLatin1Char('&'));
    text.replace(marker, QLatin1Char('&'));
    return text;
}

// The standard interface of a widget with the role set through setRole(); a button keeps its
// press action, its text as name and its checked state.
class RoleInterface : public QAccessibleWidget
{
public:
    RoleInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {}

    QString text(QAccessible::Text t) const override
    {
        QString value = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && value.isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                value = withoutMnemonic(button->text()).trimmed();
        }
        return value;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
            if (role() == QAccessible::PageTab) {
                state.selectable = true;
                state.selected = button->isChecked();
            } else {
                state.checkable = true;
                state.checked = button->isChecked();
            }
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton*>(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && action == pressAction()) {
            if (button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleInterface(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

// Watches a sheet for its Hide and hands the focus back then.
class FocusReturn : public QObject
{
public:
    FocusReturn(QWidget* sheet, QWidget* previous, std::function<QWidget*()> fallback)
        : QObject(sheet)
        , m_previous(previous)
        , m_fallback(std::move(fallback))
    {
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide)
            Accessible::restoreFocus(m_previous, m_fallback ? m_fallback() : nullptr);
        return false;
    }

private:
    QPointer<QWidget> m_previous;
    std::function<QWidget*()> m_fallback;
};

} // namespace

namespace Accessible {

void name(QWidget* widget, const QString& text, const QString& description)
{
    widget->setAccessibleName(text);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
}

void label(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    QString text = withoutMnemonic(label->text()).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    field->setAccessibleName(text);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        nameClearButton(edit, text);
}

void nameClearButton(QLineEdit* field, const QString& fieldName)
{
    // Qt draws the clear button as a tool button child of the field, made when it is enabled.
    const QList<QToolButton*> buttons = field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    for (QToolButton* button : buttons)
        button->setAccessibleName(QStringLiteral("Clear ") + fieldName);
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
    // Setting a text or a check state already made (and cached) the standard interface when
    // assistive technology is on: drop it, so the next query goes through the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QWidget* firstFocusable(QWidget* root)
{
    if (!root)
        return nullptr;
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root; widget = widget->nextInFocusChain()) {
        if (!root->isAncestorOf(widget))
            continue;
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisibleTo(root))
            continue;
        if (qobject_cast<QScrollArea*>(widget))
            continue;
        if (widget->focusProxy())
            continue;
        return widget;
    }
    return nullptr;
}

void returnFocusOnHide(QWidget* sheet, const std::function<QWidget*()>& fallback)
{
    QWidget* previous = QApplication::focusWidget();
    // Focus inside the sheet itself (a sheet opened again) is nothing to return to.
    if (previous && (previous == sheet || sheet->isAncestorOf(previous)))
        previous = nullptr;
    new FocusReturn(sheet, previous, fallback);
}

void restoreFocus(QWidget* previous, QWidget* fallback)
{
    QWidget* target = previous;
    if (!target || !target->isVisible() || !target->isEnabled() || !(target->focusPolicy() & Qt::TabFocus))
        target = firstFocusable(fallback);
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    // A closed sheet leaves no window active where the window system does not hand activation
    // back by itself; the window of the control that gets the focus takes it then.
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible())
        target->window()->activateWindow();
}

} // namespace Accessible
