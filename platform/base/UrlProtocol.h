#pragma once

#include <QString>

// A URL protocol of the current user on a freedesktop system: a desktop
// entry "<scheme>-handler.desktop" under the user's applications folder
// whose MimeType is x-scheme-handler/<scheme> and whose Exec runs the
// program with the link, made the default handler of the scheme in the
// user's mimeapps.list. Written again at every start, so it follows the
// program when it moves.
namespace UrlProtocol {

// The program's path as one argument of a desktop entry's Exec line: in
// double quotes with ", `, $ and \ escaped, "%" doubled, then the string
// escape of desktop-entry values applied.
QString ExecQuoted(const QString &path);
// The entry's file name for the scheme.
QString DesktopFileName(const QString &scheme);
// Writes the entry and the default; returns false when a file cannot be
// written (the program goes on without the protocol).
bool Register(const QString &scheme, const QString &title, const QString &programPath);

} // namespace UrlProtocol
