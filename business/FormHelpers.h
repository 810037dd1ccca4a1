#pragma once

#include <QStringList>

class QIODevice;
class QLabel;
class QWidget;

// The placing of dialog buttons, shared by the three programs, and the
// Base64 lines of a file for web services. Stateless. (The standard look
// of the data grids: ui/grid/GridStyle.h.)

// Centres the confirming and cancelling buttons (both take the confirming
// button's width) side by side on the form.
void CenterDialogButtons(QWidget *form, QWidget *confirm, QWidget *cancel);
// Centres the label horizontally on the form.
void CenterLabelOnForm(QWidget *form, QLabel *label);
// Appends the standard Base64 text of the stream, from its current position
// to its end, to the list, 76 characters (57 bytes) a line; an empty stream
// adds nothing.
void EncodeStreamBase64(QIODevice &stream, QStringList &lines);
