#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

// Keeps a screen's sheet in step with the state that says whether it is open: the sheet is made
// and opened (never exec()) when the state opens, and hidden and dropped when the state closes.
// A sheet closed by the operator ("Close", Escape) is forgotten and `closedByOperator` tells the
// state. `sheet` is a member of `owner`, which outlives every connection made here.
namespace SheetFollower {

template <typename Dialog>
void follow(QWidget* owner, QPointer<Dialog>& sheet, bool isOpen, const std::function<Dialog*()>& make,
            const std::function<void()>& closedByOperator)
{
    if (isOpen && !sheet) {
        sheet = make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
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

} // namespace SheetFollower
