#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TQRBand;
class TQRLabel;

// The rows of a blank approvals form on a bill page's title band: a title,
// a row of headings and per approval a role caption and a framed empty
// box under each heading. Reading order from the start edge.
struct TApprovalFormRow {
    TQRLabel *Role = nullptr;
    std::vector<TQRLabel *> Boxes;
};
struct TApprovalForm {
    TQRLabel *Title = nullptr;
    std::vector<TQRLabel *> Headings;
    std::vector<TApprovalFormRow> Rows;
};
TApprovalForm BuildApprovalForm(TQRBand &band, const QStringList &headings, const QStringList &roles,
                                double roleWidth = 160);
