// What every fuzz target shares: the bytes as Qt sees them, and a check that
// stops the run with a message when a property does not hold.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zumbel::fuzz {

// A view of the input; copies are made by whoever keeps it.
inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// libFuzzer saves the input that made the abort as a crash.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

} // namespace zumbel::fuzz
