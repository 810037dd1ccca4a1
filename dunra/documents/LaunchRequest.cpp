/*
 * Turns the command line and the login's overrides into one start request. Two readers do the
 * work: raw takes an argument as given, value prefers an override and falls back to the argument.
 * Modes 1 to 3 are read through raw, the link mode 9 through value.
 */
#include "LaunchRequest.h"

#include "core/lib/ProgramParams.h"

namespace Dunra {

bool TLaunchRequest::LooksUpSupplier() const
{
    switch (Mode) {
    case TMode::NewDeliveryNote:
        return true;
    case TMode::NewInvoice:
        return Spk != QLatin1String("0");
    default:
        return false;
    }
}

TLaunchRequest TLaunchRequest::FromArguments(const QStringList &arguments)
{
    const auto raw = [&](int n) { return arguments.value(n); };
    // The login reads a link's scheme in any case; this program takes only
    // the exact ones, as the mails write them.
    bool linkIgnored = false;
    // Only a single argument after the program can be a link. "nuk2:|A|5|77" yields "nuk2:" and
    // counts; "Nuk2:|A|5|77" is marked ignored, so value skips the overrides.
    if (arguments.size() == 2) {
        const QString scheme = arguments.at(1).section(QLatin1Char('|'), 0, 0);
        const bool looksLikeLink = scheme.startsWith(QLatin1String("nuk1:"), Qt::CaseInsensitive)
                                   || scheme.startsWith(QLatin1String("nuk2:"), Qt::CaseInsensitive);
        linkIgnored = looksLikeLink && scheme != QLatin1String("nuk1:") && scheme != QLatin1String("nuk2:");
    }
    const auto value = [&](int n) {
        const QString o = linkIgnored ? QString() : ParamValue(n);
        return o.isEmpty() ? raw(n) : o;
    };

    TLaunchRequest r;
    for (int n = 3; n <= 6; ++n)
        r.Values << value(n);
    const QString five = value(5);
    if (five.isEmpty() || five == QLatin1String("*"))
        return r;
    // Tested raw, so that a 5 supplied only by an override can't start a positional mode.
    const QString rawFive = raw(5);
    if (rawFive == QLatin1String("1") || rawFive == QLatin1String("2") || rawFive == QLatin1String("3")) {
        r.Mode = rawFive == QLatin1String("1")   ? TMode::NewDeliveryNote
                 : rawFive == QLatin1String("2") ? TMode::NewInvoice
                                                 : TMode::OpenInvoice;
        r.Pr = raw(3);
        r.Spk = raw(4);
        if (r.Mode != TMode::NewDeliveryNote) {
            r.ExpensePr = raw(6);
            r.ExpenseGrp = raw(7);
            r.ExpenseSaif = raw(8);
            r.ExpenseOrderNum = raw(9);
        }
        if (r.Mode == TMode::OpenInvoice)
            r.InvoiceNumber = raw(10);
    } else if (five == QLatin1String("9")) {
        r.Mode = TMode::Link;
        r.Pr = value(3);
        r.Spk = value(4);
        r.Hm = value(6);
    }
    // Also reached when no mode matched: a value 5 of "7" leaves Mode at None but still sets this.
    r.EndsOnDeactivate = five != QLatin1String("9");
    return r;
}

} // namespace Dunra
