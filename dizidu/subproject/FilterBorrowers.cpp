/*
 * Maps forms to their borrower callbacks for the whole process and looks up the one whose form is
 * the active window.
 */
#include "FilterBorrowers.h"

#include <QApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

struct Entry
{
    QPointer<QWidget> form;
    TFilterBorrower borrower;
};

QHash<QWidget *, Entry> &registry()
{
    static QHash<QWidget *, Entry> r;
    return r;
}

} // namespace

void RegisterFilterBorrower(QWidget *form, TFilterBorrower borrower)
{
    if (!form)
        return;
    // Registering a form again replaces its borrower.
    registry().insert(form, Entry{form, std::move(borrower)});
    QObject::connect(form, &QObject::destroyed, [form] { registry().remove(form); });
}

void UnregisterFilterBorrower(QWidget *form)
{
    registry().remove(form);
}

const TFilterBorrower *ActiveFilterBorrower()
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    auto it = registry().find(active);
    if (it == registry().end() || !it->form)
        return nullptr;
    // Points into the hash, so it must not be kept across a later registration or removal.
    return &it->borrower;
}
