#pragma once

class QMenu;
class QWidget;

// The grid menu's support items: the "Support" submenu with the maker's
// download, then the program update, mail to support, remote connection,
// the application font and a support ticket. Returns the submenu. The addresses come from the shipped settings ("Support").
// Errors of an item go to the application's error handling.
QMenu *AddSupportMenu(QMenu *menu, QWidget *window, bool english);
// The font dialog of the application font: the chosen name and size are
// kept in the "DMS" settings and given to every window.
void ChooseApplicationFont(QWidget *parent);
