#pragma once

#include <QString>
#include <functional>

class TDatabase;

// True when no running program holds the folder's session lock (a lock left
// by a crashed run does not count).
bool FolderIsFree(const QString &folder);

// The per-program session folder chosen at start-up ('' before).
QString SessionFolder();

// Shows an information text; the forms layer installs the message box.
void SetSessionMessageShower(std::function<void(const QString &)> shower);

// Called first when a program's data module is created: creates the
// application object, takes the session folder <temp>/<title> (or, when a
// running copy holds it, says "The Application Is Already Open", sets
// AlreadyOpen and takes <title>_0, _1, …), reads the optional "<title>.net"
// file, and sets up the descriptor's parameters and connection.
void InitAppDatabase(TDatabase *descriptor, const QString &programTitle);
