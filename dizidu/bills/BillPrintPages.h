#pragma once

class THHctrl;

// Makes the summary, payment-date and cover pages of the printed bill, the
// chapters, spaces, index, escalation and resources pages, and
// attaches them to the print controller (as its children): their names,
// their page titles, their export writers and the printed mark. The
// program calls it once after creating the controller.
void AttachBillPrintPages(THHctrl &ctrl);
