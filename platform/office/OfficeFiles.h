#pragma once

#include <QString>
#include <functional>

// Files the office services hand to other programs (PDFs, workbooks) live in
// a folder of the current user's own (the private runtime folder, else the
// cache folder), mode 0700, never in the shared temporary folder.

// The user's private folder sub (created with mode 0700); throws NukError
// when it cannot be made.
QString PrivateOfficeFolder(const QString &sub);

// The first of "<base>.<ext>", "<base>1.<ext>" … "<base>99.<ext>" in the
// folder that can be made anew (an older file of the name is replaced; a
// name that cannot be is passed over), created empty. Throws NukError after
// the hundredth failure.
QString FirstWritableFileName(const QString &folder, const QString &base, const QString &extension);

// Opens a file with the desktop's default program; false when no program
// could be started. Tests replace the opener to see what would be opened
// (it counts as opened).
bool OpenWithDesktop(const QString &path);
using TDocumentOpener = std::function<void(const QString &path)>;
void SetDocumentOpener(TDocumentOpener opener);
