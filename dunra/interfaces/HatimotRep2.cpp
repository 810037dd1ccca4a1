/*
 * Lays out a fixed sign-off grid once, in the constructor: a heading, three column captions and
 * two rows of underscores, all in one title band. It sets no dataset and no print handlers.
 */
#include "HatimotRep2.h"

#include "platform/report/ReportItems.h"

namespace Dunra {

THatimotRep2::THatimotRep2(QObject *owner) : TQuickRep(owner)
{
    RightToLeft = true;
    Font = QFont(QStringLiteral("Arial"), 9);
    auto &band = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    const double bw = BandWidth();
    // The first quarter holds the row captions and the other three the columns, hence c + 1 in the
    // offsets. The rows start at 60 and 90, so the last ends at 106, inside the band's 130.
    const double colW = bw / 4;
    auto add = [&band](const QString &name, const QString &caption, double left, double top, double width) {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = 16;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight;
    };
    add(QStringLiteral("Heading"), QStringLiteral("אישורים:"), 0, 10, bw);
    const char *columns[] = {"תאריך", "שם", "חתימה"};
    for (int c = 0; c < 3; ++c)
        add(QStringLiteral("Col%1").arg(c + 1), QString::fromUtf8(columns[c]), colW * (c + 1), 34, colW);
    const char *rows[] = {"בדיקה:", "אישור:"};
    for (int r = 0; r < 2; ++r) {
        add(QStringLiteral("Row%1").arg(r + 1), QString::fromUtf8(rows[r]), 0, 60 + r * 30, colW);
        for (int c = 0; c < 3; ++c)
            add(QStringLiteral("Line%1%2").arg(r + 1).arg(c + 1), QStringLiteral("______________"), colW * (c + 1),
                60 + r * 30, colW);
    }
    band.Height = 130;
}

} // namespace Dunra
