#pragma once

#include <QString>
#include <QStringList>

// The self-update: replaces the program files beside the running program by
// the versions kept on the document server ("Upload/1092/1092_1_<name>", a
// zip archive). Nothing is installed that was not verified: the archive
// must come over verified https and match the SHA-256 the server lists
// beside it ("….sha256"); otherwise the user is only told that an update
// exists. A verified file replaces the old one, which stays as
// "<name>_OLD" (or "<name>_<n>" when that name cannot be taken).
void UpdateProgramFiles();
// The program files the update looks for (shipped settings).
QStringList UpdatableProgramFiles();
