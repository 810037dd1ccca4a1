#pragma once

#include <QStringList>

class QIODevice;
class QLabel;
class QWidget;
class TNukGrid;

// The standard look of the data grids and the placing of dialog buttons,
// shared by the three programs, and the Base64 lines of a file for web
// services. Stateless.

// Light-yellow active row, navy focus with white text, black text, red
// incremental search, the editor shown on edit, and no delete question
// option.
void ApplyGridStyle(TNukGrid *grid);
// ApplyGridStyle on every grid the form holds.
void ApplyGridStyleToForm(QWidget *form);
// Centres the confirming and cancelling buttons (both take the confirming
// button's width) side by side on the form.
void CenterDialogButtons(QWidget *form, QWidget *confirm, QWidget *cancel);
// Centres the label horizontally on the form.
void CenterLabelOnForm(QWidget *form, QLabel *label);
// Appends the standard Base64 text of the stream, from its current position
// to its end, to the list, 76 characters (57 bytes) a line; an empty stream
// adds nothing.
void EncodeStreamBase64(QIODevice &stream, QStringList &lines);
