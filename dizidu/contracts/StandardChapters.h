#pragma once

class TDatabase;

// The standard chapters (tkzPakalPrk) and sub-chapters (tkzPakalTatPrk)
// that every contract's structure takes its chapter names from. When the
// chapter table holds fewer than the 31 built-in chapters, both tables are
// replaced by the built-in lists (the customer's own additions survive only
// while the chapter table is complete), in one transaction. Nothing is done
// while the chapter table does not exist yet.
void SeedStandardChapters(TDatabase *database);
