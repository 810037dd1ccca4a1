#pragma once

class TDatabase;

// The reference rows a customer database starts with: the item kinds and
// contract statuses in both interface languages (replaced whole whenever
// their row count is not the expected one), and the settings row, the units
// and the expense-items catalogue (written only into an empty table). Runs at
// every start of a program, after the schema is current; no transaction
// encloses the steps, and a failing statement raises with the steps after it
// not run.
void SeedDefaultData(TDatabase *database);
