#pragma once

// Data types of fields and parameters, as the dataset layer and the command
// object know them.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftAutoInc,
    ftFloat,
    ftCurrency,
    ftBoolean,
    ftDateTime,
    ftDate,
    ftMemo,
    ftBlob,
};
