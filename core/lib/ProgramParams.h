#pragma once

#include <QString>

// The program's command-line parameters, which a URL-protocol link can
// override after login, and a few facts about the machine.

// True when parameter n is given (not empty and not "*") or overridden.
bool ParamGiven(int n);
// The override of n when there is one, else command-line parameter n
// ('' when absent). Parameter 0 is the program.
QString ParamValue(int n);
// Sets (or, with '', clears) the override of parameter n.
void SetParamOverride(int n, const QString &value);
void ClearParamOverrides();

// The temporary folder with a trailing separator.
QString GetTempDir();
// Appends the path separator unless the path ends with one.
QString AddBackslash(const QString &path);
QString WithTrailingBackslash(const QString &path);
// The computer's name; '' when unknown.
QString ComputerName();
// The login name of the user running the program.
QString WinUserName();
// The key of a path in the web file store: ':' becomes '~', '\' and '/'
// '$', and blanks '_'.
QString StorePathKey(const QString &path);
