#pragma once

#include "platform/base/exception_text.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kv {

// The state of an asynchronous holder: loading, data or error. A loading or error state may
// still carry the last value (a refresh keeps showing it).
template <typename T>
class AsyncValue {
public:
    enum class Kind { loading, data, error };

    static AsyncValue loading() { return AsyncValue(Kind::loading); }
    static AsyncValue data(T value) {
        AsyncValue v(Kind::data);
        v.value_.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue v(Kind::error);
        v.error_ = error;
        v.errorText_ = exceptionText(error);
        return v;
    }
    template <typename E>
    static AsyncValue errorOf(E e) { return error(std::make_exception_ptr(std::move(e))); }

    // Runs the task and captures its result or its error.
    static QCoro::Task<AsyncValue> guard(QCoro::Task<T> task) {
        std::exception_ptr failure;
        try {
            T value = co_await std::move(task);
            co_return AsyncValue::data(std::move(value));
        } catch (...) {
            failure = std::current_exception();
        }
        co_return AsyncValue::error(failure);
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool hasError() const { return kind_ == Kind::error; }
    bool hasValue() const { return value_.has_value(); }
    // Loading again while still holding the previous value.
    bool isRefreshing() const { return kind_ == Kind::loading && value_.has_value(); }

    // A pointer into this value: taking one from a temporary (a copy a holder returned) does not
    // compile, since it would dangle at the end of the statement.
    const T* valueOrNull() const& { return value_ ? &*value_ : nullptr; }
    const T* valueOrNull() const&& = delete;
    // The value; rethrows the error in the error state, throws std::logic_error while loading.
    const T& requireValue() const& {
        checkValue();
        return *value_;
    }
    // From a temporary, the value itself.
    T requireValue() && {
        checkValue();
        return std::move(*value_);
    }
    std::exception_ptr error() const { return error_; }
    const QString& errorText() const& { return errorText_; }
    QString errorText() && { return std::move(errorText_); }

    // This state keeping the previous state's value when it has none of its own.
    AsyncValue copyWithPrevious(const AsyncValue& previous) const {
        AsyncValue v = *this;
        if (!v.value_ && previous.value_) v.value_ = previous.value_;
        return v;
    }

    // Picks the branch for the current state: data(const T&), loading(), error(exception_ptr, text).
    template <typename D, typename L, typename E>
    auto when(D&& onData, L&& onLoading, E&& onError) const {
        switch (kind_) {
        case Kind::data: return onData(*value_);
        case Kind::loading: return onLoading();
        case Kind::error: break;
        }
        return onError(error_, errorText_);
    }

    QString toString() const {
        switch (kind_) {
        case Kind::loading: return QStringLiteral("AsyncLoading()");
        case Kind::data: return QStringLiteral("AsyncData()");
        case Kind::error: break;
        }
        return QStringLiteral("AsyncError(error: ") + errorText_ + QStringLiteral(")");
    }

private:
    explicit AsyncValue(Kind kind) : kind_(kind) {}
    void checkValue() const {
        if (kind_ == Kind::error && error_) std::rethrow_exception(error_);
        if (!value_) throw std::logic_error("AsyncValue has no value yet");
    }
    Kind kind_;
    std::optional<T> value_;
    std::exception_ptr error_;
    QString errorText_;
};

} // namespace kv
