#pragma once
// The one owner of a system resource held by a single value: a handle, a
// descriptor, a GDI object. It closes what it holds exactly once, on reset or
// at the end of its scope, and never closes the "nothing held" value. Moving
// hands the resource on; copying is refused.
//
//   using Font = UniqueResource<HFONT, &CloseFont>;                   // nothing held: nullptr
//   using Fd = UniqueResource<int, &CloseFd, &NoDescriptor>;           // nothing held: -1
//
// Close is called as Close(value); what it returns is ignored. Invalid is a
// function giving the "nothing held" value, for the values that cannot be
// template arguments themselves (INVALID_HANDLE_VALUE is a cast).
//
// ScopeExit is the same promise for a pair of calls: the second half runs
// once, however the scope ends.
//
//   flag_ = true;
//   const ScopeExit done([this] { flag_ = false; });

#include <type_traits>
#include <utility>

namespace marlune {

template <typename T>
constexpr T NullResource() noexcept
{
    return T{};
}

template <typename T, auto Close, auto Invalid = &NullResource<T>>
class UniqueResource {
public:
    using Value = T;

    UniqueResource() noexcept : value_(Invalid()) {}
    explicit UniqueResource(T value) noexcept : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const noexcept { return value_; }
    // For a held pointer (a reply, a listing): its fields.
    T operator->() const noexcept requires std::is_pointer_v<T> { return value_; }
    explicit operator bool() const noexcept { return !(value_ == Invalid()); }

    // Hands the resource over; nothing is closed here any more.
    T release() noexcept { return std::exchange(value_, Invalid()); }

    // Closes what is held, then holds the new value.
    void reset(T value = Invalid()) noexcept
    {
        const T old = std::exchange(value_, value);
        if (!(old == Invalid()))
            Close(old);
    }

    // Closes what is held and gives the slot for a call that fills it in.
    T* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    T value_;
};

template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { f_(); }

private:
    F f_;
};

}  // namespace marlune
