// Text<N>: the kit's length-prefixed byte string of at most N bytes (CP437).
// Laid out as one length byte followed by N bytes, so records on disk can be
// built from it. Every assignment or concatenation cuts silently at N.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lintel {

// GCC 12 cannot see that every copy below is bounded by N and warns when a text is widened
// or narrowed inline; the bounds are checked by the code itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

template <std::size_t N>
struct Text {
  static_assert(N >= 1 && N <= 255, "a text holds 1 to 255 bytes");
  static constexpr std::size_t capacity = N;

  std::uint8_t length = 0;
  char bytes[N] = {};

  constexpr Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  Text(const char* s) { assign(std::string_view(s)); }
  template <std::size_t M>
  Text(const Text<M>& other) {  // NOLINT: implicit on purpose, cuts
    assign(other.view());
  }
  template <std::size_t M>
  Text& operator=(const Text<M>& other) {
    assign(other.view());
    return *this;
  }
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }

  void assign(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    if (n != 0) std::memmove(bytes, s.data(), n);  // an empty view may hold a null pointer
    length = static_cast<std::uint8_t>(n);
  }
  void clear() { length = 0; }

  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  bool full() const { return length == N; }
  std::string_view view() const { return std::string_view(bytes, length); }
  std::string str() const { return std::string(bytes, length); }
  operator std::string_view() const { return view(); }  // NOLINT

  // 0-based byte access; a byte beyond the end reads as 0.
  std::uint8_t operator[](std::size_t i) const {
    return i < length ? static_cast<std::uint8_t>(bytes[i]) : 0;
  }
  // 1-based access as the kit's rules count positions; beyond the end reads 0.
  std::uint8_t at(std::size_t pos) const { return pos >= 1 ? (*this)[pos - 1] : 0; }
  std::uint8_t first() const { return (*this)[0]; }
  std::uint8_t last() const { return length ? (*this)[length - 1] : 0; }
  void set(std::size_t i, std::uint8_t c) {
    if (i < length) bytes[i] = static_cast<char>(c);
  }

  Text& append(std::string_view s) {
    std::size_t n = std::min(s.size(), N - length);
    if (n != 0) std::memmove(bytes + length, s.data(), n);
    length = static_cast<std::uint8_t>(length + n);
    return *this;
  }
  Text& append(char c) {
    if (length < N) bytes[length++] = c;
    return *this;
  }
  Text& push_back(std::uint8_t c) { return append(static_cast<char>(c)); }
  Text& operator+=(std::string_view s) { return append(s); }
  Text& operator+=(char c) { return append(c); }
  template <std::size_t M>
  Text& operator+=(const Text<M>& t) {
    return append(t.view());
  }

  void truncate(std::size_t n) {
    if (n < length) length = static_cast<std::uint8_t>(n);
  }
  void pop_back() {
    if (length) --length;
  }
  // Removes count bytes starting at 0-based index i.
  void erase(std::size_t i, std::size_t count = 255) {
    if (i >= length) return;
    count = std::min(count, length - i);
    std::memmove(bytes + i, bytes + i + count, length - i - count);
    length = static_cast<std::uint8_t>(length - count);
  }
  // Inserts s before 0-based index i; what no longer fits is cut off the end.
  void insert(std::size_t i, std::string_view s) {
    i = std::min<std::size_t>(i, length);
    char tail[N];  // on the stack: macro expansion inserts often
    std::size_t tail_length = length - i;
    if (tail_length != 0) std::memcpy(tail, bytes + i, tail_length);
    length = static_cast<std::uint8_t>(i);
    append(s);
    append(std::string_view(tail, tail_length));
  }
  // 1-based position of the first occurrence of s, 0 if none.
  std::size_t find(std::string_view s) const {
    std::size_t p = view().find(s);
    return p == std::string_view::npos ? 0 : p + 1;
  }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  template <std::size_t M>
  friend bool operator==(const Text& a, const Text<M>& b) {
    return a.view() == b.view();
  }
};

// Concatenation gives a full-width text; assigning it to a narrower one cuts.
template <std::size_t N>
Text<255> operator+(const Text<N>& a, std::string_view b) {
  Text<255> r(a.view());
  r.append(b);
  return r;
}
template <std::size_t N>
Text<255> operator+(std::string_view a, const Text<N>& b) {
  Text<255> r(a);
  r.append(b.view());
  return r;
}
template <std::size_t N, std::size_t M>
Text<255> operator+(const Text<N>& a, const Text<M>& b) {
  Text<255> r(a.view());
  r.append(b.view());
  return r;
}
template <std::size_t N>
Text<255> operator+(const Text<N>& a, char c) {
  Text<255> r(a.view());
  r.append(c);
  return r;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

static_assert(sizeof(Text<30>) == 31);
static_assert(sizeof(Text<255>) == 256);

}  // namespace lintel
