// One field of an insert record: absent (the column is left out) or present
// with a value. For a nullable column T is std::optional<...>, so a present
// field may still hold null.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace zumbel::platform::sqlite {

template<typename T>
class Field {
public:
    Field() = default;

    template<typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Field> && std::constructible_from<T, U &&>)
        Field(U &&value) // NOLINT: implicit on purpose, reads like assignment of the value
        : value_(std::in_place, std::forward<U>(value))
    {
    }

    static Field absent() { return Field(); }

    bool present() const { return value_.has_value(); }
    const T &value() const { return *value_; }

    bool operator==(const Field &) const = default;

private:
    std::optional<T> value_;
};

} // namespace zumbel::platform::sqlite
