#pragma once
// A column of a passage block: the part of std::vector's interface that blocks use, for trivially copyable values,
// one pointer wide (its size and room sit on the heap before its values; an empty column holds nothing). A library
// of 10,000 meetings keeps some 40,000 blocks of eighteen columns each, most of them empty or of a few values, so
// the two words a vector spends beside its pointer cost more than ten megabytes there. Not shared between threads
// while it changes (a published block's columns never change).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class PassageColumn {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8);

public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    PassageColumn() = default;
    PassageColumn(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    explicit PassageColumn(const std::vector<T>& values) { assign(values.begin(), values.end()); }
    PassageColumn(const PassageColumn& other) { assign(other.begin(), other.end()); }
    PassageColumn(PassageColumn&& other) noexcept : m_head(std::exchange(other.m_head, nullptr)) {}
    PassageColumn& operator=(const PassageColumn& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    PassageColumn& operator=(PassageColumn&& other) noexcept
    {
        if (this != &other) {
            std::free(m_head);
            m_head = std::exchange(other.m_head, nullptr);
        }
        return *this;
    }
    PassageColumn& operator=(const std::vector<T>& values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    // `column = {}` frees what it holds, as an empty column holds nothing (a cleared one keeps its room).
    PassageColumn& operator=(std::initializer_list<T> values)
    {
        if (values.size() == 0)
            std::free(std::exchange(m_head, nullptr));
        else
            assign(values.begin(), values.end());
        return *this;
    }
    ~PassageColumn() { std::free(m_head); }

    [[nodiscard]] size_t size() const { return m_head ? m_head->size : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] size_t capacity() const { return m_head ? m_head->room : 0; }
    [[nodiscard]] T* data() { return m_head ? values() : nullptr; }
    [[nodiscard]] const T* data() const { return m_head ? values() : nullptr; }
    [[nodiscard]] T* begin() { return data(); }
    [[nodiscard]] T* end() { return data() + size(); }
    [[nodiscard]] const T* begin() const { return data(); }
    [[nodiscard]] const T* end() const { return data() + size(); }
    [[nodiscard]] T& operator[](size_t i) { return values()[i]; }
    [[nodiscard]] const T& operator[](size_t i) const { return values()[i]; }
    [[nodiscard]] T& front() { return values()[0]; }
    [[nodiscard]] const T& front() const { return values()[0]; }
    [[nodiscard]] T& back() { return values()[size() - 1]; }
    [[nodiscard]] const T& back() const { return values()[size() - 1]; }

    void reserve(size_t room)
    {
        if (room > capacity())
            regrow(room);
    }
    void shrink_to_fit()
    {
        if (size() == 0) {
            std::free(std::exchange(m_head, nullptr));
        } else if (capacity() > size()) {
            regrow(size());
        }
    }
    void clear()
    {
        if (m_head)
            m_head->size = 0;
    }
    void resize(size_t n) { resize(n, T{}); }
    void resize(size_t n, const T& value)
    {
        const size_t old = size();
        if (n > old) {
            reserve(n);
            std::fill(values() + old, values() + n, value);
        }
        if (m_head)
            m_head->size = uint32_t(n);
    }
    void assign(size_t n, const T& value)
    {
        clear();
        resize(n, value);
    }
    template <typename It>
        requires(!std::is_integral_v<It>)
    void assign(It first, It last)
    {
        clear();
        insert(end(), first, last);
    }
    void push_back(const T& value)
    {
        if (size() == capacity()) {
            const T copy = value; // `value` may lie in this column
            regrow(std::max<size_t>(4, capacity() * 2));
            values()[m_head->size++] = copy;
            return;
        }
        values()[m_head->size++] = value;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        push_back(T{std::forward<Args>(args)...});
        return back();
    }
    // Values appended at the end only (what blocks do).
    template <typename It>
        requires(!std::is_integral_v<It>)
    T* insert(T* at, It first, It last)
    {
        const size_t place = size_t(at - data());
        const auto n = size_t(std::distance(first, last));
        if (n == 0)
            return data() + place;
        const size_t old = size();
        if (old + n > capacity()) {
            // The range may be this column's own values, which the growth frees: copy them out first.
            if constexpr (std::is_pointer_v<It>) {
                if (m_head && !std::less<const T*>{}(first, data()) && std::less<const T*>{}(first, data() + old)) {
                    const std::vector<T> own(first, last);
                    return insert(at, own.begin(), own.end());
                }
            }
            regrow(std::max(old + n, capacity() * 2));
        }
        T* out = values() + old;
        for (It it = first; it != last; ++it)
            *out++ = *it;
        m_head->size = uint32_t(old + n);
        std::rotate(values() + place, values() + old, values() + old + n);
        return values() + place;
    }

    T* erase(T* first, T* last)
    {
        if (first != last) {
            std::memmove(static_cast<void*>(first), last, size_t(end() - last) * sizeof(T));
            m_head->size -= uint32_t(last - first);
        }
        return first;
    }

    bool operator==(const PassageColumn& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    [[nodiscard]] std::vector<T> toStdVector() const { return {begin(), end()}; }

private:
    struct Head {
        uint32_t size;
        uint32_t room;
    };
    [[nodiscard]] T* values() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(m_head) + sizeof(Head)); }
    void regrow(size_t room)
    {
        if (room > UINT32_MAX)
            throw std::length_error("a passage column of more than 2^32 values");
        auto* grown = static_cast<Head*>(std::malloc(sizeof(Head) + room * sizeof(T)));
        if (!grown)
            throw std::bad_alloc();
        const size_t n = size();
        if (n > 0)
            std::memcpy(reinterpret_cast<char*>(grown) + sizeof(Head), values(), n * sizeof(T));
        grown->size = uint32_t(n);
        grown->room = uint32_t(room);
        std::free(m_head);
        m_head = grown;
    }

    Head* m_head = nullptr;
};

// A column of counts that nearly always fit in 16 bits (a passage's characters, its id's place in its block, the
// offsets of a block's content words): held as 16-bit values when every value fits, else as 32-bit ones, so the
// columns of 1.7 million passages take half the room they would. Made whole (`assign`), read by value.
class NarrowColumn {
public:
    using value_type = uint32_t;

    NarrowColumn() = default;
    NarrowColumn(std::initializer_list<uint32_t> values) { assign(values.begin(), values.end()); }
    explicit NarrowColumn(const std::vector<uint32_t>& values) { assign(values.begin(), values.end()); }

    // Values of any integer type, kept as their 32-bit patterns (a negative int32 reads back as itself once cast).
    template <typename It>
        requires(!std::is_integral_v<It>)
    void assign(It first, It last)
    {
        m_narrow = {};
        m_wide = {};
        const auto n = size_t(std::distance(first, last));
        const bool narrow = std::all_of(first, last, [](auto v) { return uint32_t(v) <= UINT16_MAX; });
        if (narrow) {
            m_narrow.reserve(n);
            for (It it = first; it != last; ++it)
                m_narrow.push_back(uint16_t(uint32_t(*it)));
        } else {
            m_wide.reserve(n);
            for (It it = first; it != last; ++it)
                m_wide.push_back(uint32_t(*it));
        }
    }
    NarrowColumn& operator=(const std::vector<uint32_t>& values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    // Which of the two holds the values is told by its pointer alone (the one not chosen, and both when there are no
    // values, hold no memory): ranking reads these per candidate, and a look at a column's size would read its heap.
    [[nodiscard]] uint32_t operator[](size_t i) const { return m_wide.data() ? m_wide[i] : m_narrow[i]; }
    [[nodiscard]] size_t size() const { return m_wide.data() ? m_wide.size() : m_narrow.size(); }
    [[nodiscard]] bool empty() const { return !m_wide.data() && !m_narrow.data(); }
    [[nodiscard]] uint32_t front() const { return (*this)[0]; }
    [[nodiscard]] uint32_t back() const { return (*this)[size() - 1]; }
    // Whether the values are held in 16 bits.
    [[nodiscard]] bool narrow() const { return !m_wide.data(); }
    // The bytes its values take.
    [[nodiscard]] size_t bytes() const { return m_narrow.capacity() * 2 + m_wide.capacity() * 4; }
    [[nodiscard]] std::vector<uint32_t> toStdVector() const
    {
        std::vector<uint32_t> out(size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (*this)[i];
        return out;
    }
    bool operator==(const NarrowColumn& other) const
    {
        if (size() != other.size())
            return false;
        for (size_t i = 0; i < size(); ++i) {
            if ((*this)[i] != other[i])
                return false;
        }
        return true;
    }

private:
    PassageColumn<uint16_t> m_narrow;
    PassageColumn<uint32_t> m_wide;
};
