#pragma once

#include "ui/Accessible.h"

#include <QDialog>
#include <QPointer>

#include <functional>

// Keeps a screen's sheet in step with the state that says whether it is open: the sheet is made
// and opened (never exec()) when the state opens, and hidden and dropped when the state closes.
// A sheet closed by the operator ("Close", Escape) is forgotten and `closedByOperator` tells the
// state. When it hides, the focus goes back where it was when it opened, or, when that is gone,
// to the first control of what `focusFallback` returns (the owner when none is given). `sheet` is a member of `owner`,
// which outlives every connection made here: the owner's destructor calls release() for each of its sheets.
namespace SheetFollower {

template <typename Dialog>
void follow(QWidget* owner, QPointer<Dialog>& sheet, bool isOpen, const std::function<Dialog*()>& make,
            const std::function<void()>& closedByOperator, std::function<QWidget*()> focusFallback = {})
{
    if (isOpen && !sheet) {
        sheet = make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        if (!focusFallback)
            focusFallback = [owner = QPointer<QWidget>(owner)] {
                return owner.data();
            };
        Accessible::returnFocusOnHide(sheet, focusFallback);
        QObject::connect(sheet, &QDialog::finished, owner, [&sheet, closedByOperator] {
            sheet = nullptr;
            closedByOperator();
        });
        sheet->open();
    } else if (!isOpen && sheet) {
        Dialog* closing = sheet;
        sheet = nullptr;
        closing->disconnect(owner);
        closing->hide();
        closing->deleteLater();
    }
}

// For the owner's destructor: the sheet goes with its owner without telling the state, which
// may outlive the screen while a request of the sheet's finishes. It goes now, while the owner
// is still whole: what runs as it hides (focus going back into the owner) may read the owner.
template <typename Dialog> void release(QWidget* owner, QPointer<Dialog>& sheet)
{
    if (!sheet)
        return;
    Dialog* closing = sheet;
    sheet = nullptr;
    closing->disconnect(owner);
    delete closing;
}

} // namespace SheetFollower
