// An md5 value as the manifests carry it. The usual form, 32 hex digits all
// in lower or all in upper case, is held as its 16 bytes; any other text
// (an operator's manifest may hash something else) is kept as it stands, so
// it reads back and is written out unchanged. Two values are equal exactly
// when their texts are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

class Md5Value {
 public:
  Md5Value() noexcept : digest_{} {}
  explicit Md5Value(std::wstring_view text);
  Md5Value(const Md5Value& other);
  Md5Value& operator=(const Md5Value& other);
  Md5Value(Md5Value&& other) noexcept;
  Md5Value& operator=(Md5Value&& other) noexcept;
  Md5Value& operator=(std::wstring_view text) { return *this = Md5Value(text); }
  ~Md5Value();

  std::wstring Text() const;
  bool empty() const { return form_ == Form::kEmpty; }

  friend bool operator==(const Md5Value& a, const Md5Value& b);
  friend bool operator!=(const Md5Value& a, const Md5Value& b) { return !(a == b); }
  friend bool operator==(const Md5Value& a, std::wstring_view text) { return a == Md5Value(text); }
  friend bool operator!=(const Md5Value& a, std::wstring_view text) { return !(a == text); }

 private:
  enum class Form : uint8_t { kEmpty, kLowerHex, kUpperHex, kText };
  void Release() noexcept;

  union {
    uint8_t digest_[16];
    std::wstring* text_;  // owned; set in the kText form only
  };
  Form form_ = Form::kEmpty;
};

}  // namespace lumora
