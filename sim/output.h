// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the debug link's bytes go: a new pseudo-terminal, or an existing
// serial device or file. POSIX.

#include "common/result.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace touchsim {

class Output
{
public:
    enum class Write { Done, NoReader, Failed };

    virtual ~Output() = default;
    // The path a reader opens.
    virtual std::string path() const = 0;
    // Whether anyone has the other end open. Always true for a device.
    virtual bool readerPresent() = 0;
    // Writes all bytes, waiting while the reader is slow. NoReader when the
    // reader went away (the bytes are then dropped); Failed on an error,
    // described by error(); Done also when *stop was raised.
    virtual Write write(const uint8_t *bytes, size_t n, const std::atomic<bool> &stop) = 0;
    // Waits until a reader is present (true), or *stop is raised, or
    // timeoutMs has passed (negative: no limit).
    bool waitReader(bool present, const std::atomic<bool> &stop, int timeoutMs = -1);
    // Waits until the reader has read every byte written (true), or it went
    // away, or *stop was raised, or timeoutMs passed. An output that cannot
    // tell waits graceMs instead.
    virtual bool waitDrained(const std::atomic<bool> &stop, int timeoutMs, int graceMs);
    const std::string &error() const { return m_error; }

    // A new pseudo-terminal in raw mode into *out, or the reason it failed.
    static Result<std::string> openPty(std::unique_ptr<Output> *out);
    // An existing device or a file (created or truncated) into *out; a tty
    // is set to raw 8N1 at `baud` where the system knows that rate.
    static Result<std::string> openDevice(const std::string &path, uint32_t baud, std::unique_ptr<Output> *out);

protected:
    std::string m_error;
};

} // namespace touchsim
