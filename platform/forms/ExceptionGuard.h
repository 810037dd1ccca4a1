#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Keeps exceptions out of Qt's event loop. A silent abort (NukAbort) ends
// the operation without a word; every other exception goes to the hook the
// application installs (the error translation and dialog); without a hook
// it is logged.
using ExceptionHook = std::function<void(const QString &senderName, const std::exception &error)>;
void SetExceptionHook(ExceptionHook hook);

// Hands an exception that reached a catch point to the hook.
void HandleException(const QString &senderName, const std::exception &error);
// Runs fn; returns false when it threw (the exception was handled).
bool GuardedCall(const std::function<void()> &fn, const QString &senderName = {});

// A slot wrapper: connect(button, &QPushButton::clicked, Guarded([&] { … })).
template <typename F>
auto Guarded(F fn, QString senderName = {})
{
    return [fn = std::move(fn), senderName](auto &&...args) {
        GuardedCall(
            [&] {
                // Qt offers every signal argument; a slot may take none.
                if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
                    fn(std::forward<decltype(args)>(args)...);
                else
                    fn();
            },
            senderName);
    };
}
