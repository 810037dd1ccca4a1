#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A small layer over SANE, the scanner interface of this platform. Every
// call initialises SANE and ends it again, so a scanner plugged in later is
// seen by the next call. Errors are raised as NukError with SANE's text.

struct TSaneDevice {
    QString Name;    // what sane_open takes ("test:0")
    QString Product; // vendor and model, as a list shows them
};

// One option of a device that a settings dialog may offer: its name, title,
// current value and, for a list, the values allowed.
struct TSaneOption {
    QString Name;
    QString Title;
    QVariant Value;
    QVariantList Allowed;
};

// The devices SANE finds now (empty when SANE has none or cannot start).
std::vector<TSaneDevice> SaneDevices();
// The device's resolution and mode options (those it has).
std::vector<TSaneOption> SaneScanOptions(const QString &device);
// Acquires one page with the given option values (name -> value; values a
// device refuses are skipped) and returns it; a null image when the user
// or the device cancelled.
QImage SaneScan(const QString &device, const QVariantMap &options = {});
