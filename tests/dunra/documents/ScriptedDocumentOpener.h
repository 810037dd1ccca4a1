#pragma once

#include "dunra/documents/DocumentOpener.h"

#include <QStringList>

// Opens nothing: notes each path the program would open, apart for its own
// opening and the desktop's.
class ScriptedDocumentOpener : public Dunra::TDocumentOpener
{
public:
    QStringList documents, desktop;
    void OpenDocument(const QString &path) override { documents << path; }
    void OpenWithDesktop(const QString &path) override { desktop << path; }
};
