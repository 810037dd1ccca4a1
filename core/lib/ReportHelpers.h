#pragma once

#include <QString>

class TQuickRep;
class TQRLabel;

// Helpers that report forms share for their page geometry and texts.

// True when the report's current position plus height stays above the page
// length less the bottom margin.
bool ReportHasRoom(TQuickRep *report, double height);
// Starts a new page when ReportHasRoom is false.
void NewPageIfNoRoom(TQuickRep *report, double height);
// Paper A4 and the font family on the report and on every label, data text
// and expression of its bands, each two points smaller than before (so a
// report calls it once).
void SetReportFont(TQuickRep *report, const QString &fontName);
// The English interface's layout of a report built right to left: the
// report and every item of its bands read left to right.
void ApplyReportLeftToRight(TQuickRep *report);
// Sets a report label's caption keeping its right edge where it was (an
// auto-sized label grows to the left).
void SetQRLabelCaptionKeepRight(TQRLabel *label, const QString &text);
