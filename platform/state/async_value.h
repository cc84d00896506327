// An asynchronous value: loading, data or error. Loading and error keep the
// previous value readable, so a screen can keep showing it while it reloads.
#pragma once

#include "platform/core/errors.h"

#include <exception>
#include <optional>
#include <utility>

namespace zumbel::platform::state {

template<typename T>
class AsyncValue {
public:
    enum class Form { Loading, Data, Error };

    AsyncValue() = default; // loading, nothing before it

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.form_ = Form::Data;
        v.value_ = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.form_ = Form::Error;
        v.error_ = std::move(error);
        return v;
    }

    Form form() const { return form_; }
    bool isLoading() const { return form_ == Form::Loading; }
    bool hasError() const { return form_ == Form::Error; }
    // Data, or loading / error with a previous value.
    bool hasValue() const { return value_.has_value(); }
    const T *valueOrNull() const { return value_ ? &*value_ : nullptr; }
    std::exception_ptr error() const { return error_; }

    // The value; on an error without a value rethrows it, while loading without
    // one throws a ZumbelError.
    const T &value() const
    {
        if (value_)
            return *value_;
        if (error_)
            std::rethrow_exception(error_);
        throw core::ZumbelError(QStringLiteral("value is still loading"));
    }

    // This form, carrying previous's value when this one has none
    // (loading and error keep what was shown before).
    AsyncValue withPrevious(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (form_ != Form::Data && !v.value_ && previous.value_)
            v.value_ = previous.value_;
        return v;
    }

    template<typename OnData, typename OnError, typename OnLoading>
    auto when(OnData onData, OnError onError, OnLoading onLoading) const
    {
        switch (form_) {
        case Form::Data:
            return onData(*value_);
        case Form::Error:
            return onError(error_);
        case Form::Loading:
            break;
        }
        return onLoading();
    }

private:
    Form form_ = Form::Loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace zumbel::platform::state
