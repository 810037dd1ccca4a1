/*
 * Lays out an approvals table on a report band: a centred title, a row of framed headings, and for
 * each role a caption with one empty framed box under each heading. Positions follow from the
 * heading and role counts, and the band's height is set last to fit them. The returned form only
 * points at labels added to the band.
 */
#include "ApprovalFormBuilder.h"

#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"

#include <QFont>

TApprovalForm BuildApprovalForm(TQRBand &band, const QStringList &headings, const QStringList &roles, double roleWidth)
{
    TApprovalForm form;
    const double boxWidth = 150, rowHeight = 34, top = 34;
    auto &title = band.Add<TQRLabel>(QStringLiteral("aTitle"));
    title.Caption = QStringLiteral("אישורים");
    title.SetFont(QFont(QStringLiteral("Tahoma"), 14, QFont::Bold));
    title.Width = roleWidth + boxWidth * double(headings.size());
    title.Height = 26;
    title.Alignment = Qt::AlignHCenter;
    title.RightToLeft = true;
    form.Title = &title;
    for (int i = 0; i < headings.size(); ++i) {
        auto &h = band.Add<TQRLabel>(QStringLiteral("Head%1").arg(i + 1));
        h.Caption = headings[i];
        // Columns start after the role column: with roleWidth 160 the third heading sits at 160 +
        // 150 * 2 = 460. The boxes repeat the formula to stay aligned.
        h.Left = roleWidth + boxWidth * i;
        h.Width = boxWidth;
        h.Top = top;
        h.Height = 20;
        h.Alignment = Qt::AlignHCenter;
        h.RightToLeft = true;
        h.Frame.All(true);
        h.Color = Qt::lightGray;
        form.Headings.push_back(&h);
    }
    for (int r = 0; r < roles.size(); ++r) {
        TApprovalFormRow row;
        // Rows begin below the 20-high headings, at 54, 88, 122 and so on.
        const double y = top + 20 + rowHeight * r;
        auto &role = band.Add<TQRLabel>(QStringLiteral("Role%1").arg(r + 1));
        role.Caption = roles[r];
        role.Top = y + 8;
        role.Width = roleWidth - 6;
        role.Height = 18;
        role.RightToLeft = true;
        row.Role = &role;
        for (int i = 0; i < headings.size(); ++i) {
            auto &box = band.Add<TQRLabel>(QStringLiteral("Box%1_%2").arg(r + 1).arg(i + 1));
            box.Left = roleWidth + boxWidth * i;
            box.Width = boxWidth;
            box.Top = y;
            box.Height = rowHeight;
            box.Frame.All(true);
            box.RightToLeft = true;
            row.Boxes.push_back(&box);
        }
        form.Rows.push_back(row);
    }
    // Three roles give 34 + 20 + 102 + 10 = 166.
    band.Height = top + 20 + rowHeight * double(roles.size()) + 10;
    return form;
}
