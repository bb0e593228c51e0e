// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every operation of the PC side that can fail returns: success, or a
// reason in words fit to show the user. One shape for the window, the
// command line, the tuning library and the simulator; the text type is the
// caller's (QString in Qt code, std::string in the simulator). It carries no
// value: what an operation makes goes to its out-parameters, and an
// operation with nothing to say about a failure returns std::optional.
//
//     Result<QString> save(...);
//     if (const auto r = save(...); !r) show(r.reason());
//
// A Result is never both: success has no reason, a failure always counts as
// one, whatever its reason says.

#include <utility>

template <typename Text>
class [[nodiscard]] Result
{
public:
    static Result success() { return Result(); }
    // An empty reason would read as success to a careless caller; the
    // failure keeps its reason whatever it is.
    static Result failure(Text reason) { return Result(std::move(reason), false); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // The reason of a failure; empty on success.
    const Text &reason() const { return m_reason; }

private:
    Result() = default;
    Result(Text reason, bool ok) : m_ok(ok), m_reason(std::move(reason)) {}

    bool m_ok = true;
    Text m_reason;
};
