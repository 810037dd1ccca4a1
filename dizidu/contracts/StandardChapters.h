#pragma once

class TDatabase;

// The standard chapters (tkzPakalPrk) and sub-chapters (tkzPakalTatPrk)
// that every contract's structure takes its chapter names from. When the
// chapter table holds fewer than the 31 built-in chapters, the built-in
// chapters and sub-chapters that are missing (by code) are added in one
// transaction; the customer's own rows and names are kept. Nothing is done
// while the tables do not exist yet.
void SeedStandardChapters(TDatabase *database);
