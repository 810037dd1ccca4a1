#pragma once

class TQuickRep;
class TQRBand;

// Ruled tables on report bands whose cells are separate text items: the
// lines around the cells of a band drawn after it printed, so a row's cells
// all reach the bottom of its tallest cell, and the heights and colour of a
// header row's cells made even. The state serves one report at a time (all
// generation runs on the user-interface thread).
//
// Typical use: band before-print QRBeginFramedBand; band after-print
// QRDrawBandGrid; a cell's print hook QRResetFramedBand; page end
// QRDrawPendingFrames; header after-print QRDrawControlFrames.

// Remembers where the band starts (the report's current position).
void QRBeginFramedBand(TQuickRep *report, TQRBand *band);
void QRRememberBandTop(TQuickRep *report);
// The lines of the framed band are due again (a cell printed).
void QRResetFramedBand();
// Draws the band's cell lines from the remembered top to the current
// position; a cell with a colour other than white is filled down to the
// row's bottom. Nothing for a disabled band.
void QRDrawBandGrid(TQuickRep *report, TQRBand *band);
// Draws the framed band's lines unless they were drawn.
void QRDrawPendingFrames(TQuickRep *report);
// A box around each enabled item of the band whose Top is top.
void QRDrawControlFrames(TQuickRep *report, TQRBand *band, double top);
// Marks the lines drawn and makes every item one unit narrower.
void QRShrinkControlsOnce(TQRBand *band);
// Evens the heights of the band's items whose Top is top and colours them
// silver.
void QRAdjustControlHeights(TQRBand *band, double top);
// Whether the framed band's lines were drawn (tests).
bool QRFramesDrawn();
