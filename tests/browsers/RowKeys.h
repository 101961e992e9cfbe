#pragma once

#include "ui/CardRowDelegate.h"
#include "ui/RowListView.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <QToolTip>

// Runs a row's action the three ways the operator can: a click on its painted button, its key
// on the current row, or its entry in the row menu (opened with the Menu key). The screen tests
// compare what each way does.
namespace RowKeys {

enum class Via { Click, Key, Menu };

inline CardRowDelegate* delegateOf(RowListView* list, const QModelIndex& index)
{
    return qobject_cast<CardRowDelegate*>(list->itemDelegateForIndex(index));
}

// The entries of the menu the Menu key opens on row `index`, by action id, with their texts as
// shown ("Star repository\tS").
inline QStringList menuEntries(RowListView* list, const QModelIndex& index)
{
    list->setCurrentIndex(index);
    QTest::keyClick(list, Qt::Key_Menu);
    QStringList entries;
    if (QMenu* menu = list->rowMenu()) {
        for (const QAction* action : menu->actions())
            entries << action->objectName() + QLatin1Char('=') + action->text() + QLatin1Char('\t') +
                           action->shortcut().toString();
        menu->close();
    }
    return entries;
}

// Runs action `id` of row `index`; `key` is the key that runs it on the current row.
inline void run(RowListView* list, const QModelIndex& index, const QString& id, const QKeySequence& key, Via via)
{
    QVERIFY(index.isValid());
    list->scrollTo(index);
    switch (via) {
    case Via::Click: {
        const QRect rect = delegateOf(list, index)->actionRect(index, id);
        QVERIFY2(!rect.isEmpty(), qPrintable(id));
        // The button's tool tip names its key.
        for (const CardRowDelegate::Action& action : delegateOf(list, index)->rowActions(index)) {
            if (action.id != id || action.key.isEmpty())
                continue;
            QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(list->viewport(), &help);
            const QString keyText = QLatin1Char('(') + action.key.toString(QKeySequence::NativeText) + QLatin1Char(')');
            QVERIFY2(QToolTip::text().endsWith(keyText), qPrintable(QToolTip::text()));
            QToolTip::hideText();
        }
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        break;
    }
    case Via::Key:
        list->setCurrentIndex(index);
        QTest::keySequence(list, key);
        break;
    case Via::Menu: {
        list->setCurrentIndex(index);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = list->rowMenu();
        QVERIFY(menu && menu->isVisible());
        QAction* entry = menu->findChild<QAction*>(id);
        QVERIFY2(entry && menu->actions().contains(entry), qPrintable(id));
        entry->trigger();
        menu->close();
        break;
    }
    }
}

} // namespace RowKeys
