// Table-driven wire strings for the record enumerations: each table lists the
// wire string and the value name of every value in declaration order.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zumbel::enum_names {

struct Names {
    const char *wire;
    const char *name;
};

template<typename E, std::size_t N>
std::optional<E> lookup(const std::array<Names, N> &names, const std::optional<QString> &text,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (!text)
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (text->compare(QLatin1String(names[i].wire), cs) == 0)
            return E(i);
    return std::nullopt;
}

template<typename E, std::size_t N>
QString wire(const std::array<Names, N> &names, E value)
{
    return QString::fromLatin1(names[std::size_t(value)].wire);
}

// "<type>.<value name>", e.g. "MealStatus.ateWell".
template<typename E, std::size_t N>
QString text(const char *type, const std::array<Names, N> &names, E value)
{
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(names[std::size_t(value)].name);
}

} // namespace zumbel::enum_names
