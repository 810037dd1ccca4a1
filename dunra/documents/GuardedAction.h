#pragma once

#include "DM.h"
#include "DunraUi.h"
#include "platform/base/NukError.h"

#include <exception>

namespace Dunra {

// Runs the action of a window's button: a refusal was told already, other
// errors go to the error window.
template <typename F>
void guarded(TDM &dm, F &&f)
{
    try {
        f();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        dm.Ui().ShowError(e);
    }
}

} // namespace Dunra
