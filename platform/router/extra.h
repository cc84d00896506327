// The object passed along with a navigation. Reading it is checked: asking for
// a type it does not hold answers none, never a crash or a conversion.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <any>
#include <optional>
#include <type_traits>

namespace zumbel::platform::router {

class Extra {
public:
    Extra() = default;
    // Text literals are kept as QString so that readers ask for one type only.
    Extra(const char *text) : value_(QString::fromUtf8(text)) { }
    Extra(std::nullopt_t) { }
    template<typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Extra> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::any> && !std::is_array_v<std::remove_cvref_t<T>> &&
             std::is_copy_constructible_v<std::remove_cvref_t<T>>) Extra(T &&value)
        : value_(std::forward<T>(value))
    {
        // An invalid QVariant carries nothing.
        if constexpr (std::is_same_v<std::remove_cvref_t<T>, QVariant>) {
            if (!std::any_cast<QVariant>(&value_)->isValid())
                value_.reset();
        }
    }

    bool hasValue() const { return value_.has_value(); }

    // The value when it is exactly a T (or a QVariant holding exactly a T).
    template<typename T>
    const T *get() const
    {
        if (const T *direct = std::any_cast<T>(&value_))
            return direct;
        if constexpr (!std::is_same_v<T, QVariant>) {
            if (const QVariant *variant = std::any_cast<QVariant>(&value_)) {
                if (variant->metaType() == QMetaType::fromType<T>())
                    return static_cast<const T *>(variant->constData());
            }
        }
        return nullptr;
    }

    template<typename T>
    std::optional<T> as() const
    {
        if (const T *value = get<T>())
            return *value;
        return std::nullopt;
    }

    template<typename T>
    bool holds() const
    {
        return get<T>() != nullptr;
    }

private:
    std::any value_;
};

} // namespace zumbel::platform::router
