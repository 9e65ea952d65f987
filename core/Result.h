#pragma once

// The result of a call that gives a value or fails: either the value or the system's reason,
// never both. A call that gives no value returns the reason alone, as a std::error_code that
// is empty on success.

#include <system_error>
#include <utility>
#include <variant>

namespace platform {

template <typename T> class Result {
public:
    Result(T value)
        : m_state(std::move(value))
    {
    }
    /// A failure; error must not be empty.
    Result(std::error_code error)
        : m_state(error)
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    /// The reason of a failure; empty on success.
    std::error_code error() const
    {
        const auto* error = std::get_if<std::error_code>(&m_state);
        return error ? *error : std::error_code();
    }

    /// The value, or fallback on a failure.
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

    /// The value; only on success.
    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

private:
    std::variant<T, std::error_code> m_state;
};

} // namespace platform
