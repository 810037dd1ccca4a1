#pragma once

#include "platform/base/NukError.h"

// The budget's recomputation of a contract's execution found a budget clause
// executed beyond its budget. The message is the text to show the user; a
// bill production that meets it marks the bill and goes on.
class TOverDivError : public NukError
{
public:
    explicit TOverDivError(QString message) : NukError(std::move(message)) {}
};
