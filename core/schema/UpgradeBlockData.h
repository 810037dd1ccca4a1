#pragma once

#include "SchemaCatalogue.h"

// The column additions and table creations of the shared schema upgrade, as
// data: each is one block, identified by its step and its number within the
// step, which together give the running order.

struct TBlockRef
{
    int step;
    int block;
    friend auto operator<=>(const TBlockRef &, const TBlockRef &) = default;
};

// How a block's test looks at its column; both find a missing column, but a
// few blocks compare the result with a width.
enum class TTestKind { Property, Length };

struct TColumnAdd
{
    const char *table;
    TColumnSpec column;
};

struct TAddColumnsBlock
{
    TBlockRef ref;
    const char *testTable;
    const char *testColumn;
    TTestKind kind;
    bool handWritten; // the block's statements are written out in the upgrade
    std::span<const TColumnAdd> adds;
};

struct TCreateTableBlock
{
    TBlockRef ref;
    const char *table;
    const char *testColumn;
    TTestKind kind;
    std::span<const TColumnSpec> columns; // the shape at creation
    const char *primaryKey;
    const char *primaryKeyName;
};

const std::vector<TCreateTableBlock> &CreateTableBlocks();
const std::vector<TAddColumnsBlock> &AddColumnsBlocks();
