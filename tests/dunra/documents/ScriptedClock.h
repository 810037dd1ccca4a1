#pragma once

#include "dunra/documents/DocumentClock.h"

#include <QDate>

// The rules' clock for tests: today's date until the test sets its day.
class ScriptedClock : public Dunra::TDocumentClock
{
public:
    QDate day = QDate::currentDate();
    QDate Today() const override { return day; }
};
