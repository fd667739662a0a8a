/*
 * Stores an md5 text in a tagged union. A 32-digit hex text in a single case is decoded into 16
 * bytes; any other text is kept as an owned heap copy. form_ records which member is live, so
 * copy, move, Release and equality all branch on it. Text rebuilds the hex in the case it arrived
 * in.
 */
#include "md5_value.h"

#include <cstring>
#include <utility>

namespace lumora {
namespace {

constexpr size_t kHexDigits = 32;

int HexValue(wchar_t c, bool upper) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  const wchar_t first = upper ? L'A' : L'a';
  if (c >= first && c <= first + 5) return c - first + 10;
  return -1;
}

// Fills `digest` when every digit is hex in the given case.
bool DecodeHex(std::wstring_view text, bool upper, uint8_t* digest) {
  // The only caller passes texts of exactly kHexDigits characters, so every index read here
  // exists.
  for (size_t i = 0; i < kHexDigits; i += 2) {
    const int high = HexValue(text[i], upper);
    const int low = HexValue(text[i + 1], upper);
    if (high < 0 || low < 0) return false;
    digest[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace

Md5Value::Md5Value(std::wstring_view text) : digest_{} {
  if (text.empty()) return;
  // Digits only ("0123...") decode in either case: lower is tried first, so
  // one text always has one form and equality stays a plain comparison.
  if (text.size() == kHexDigits) {
    if (DecodeHex(text, false, digest_)) {
      form_ = Form::kLowerHex;
      return;
    }
    if (DecodeHex(text, true, digest_)) {
      form_ = Form::kUpperHex;
      return;
    }
  }
  text_ = new std::wstring(text);
  form_ = Form::kText;
}

Md5Value::Md5Value(const Md5Value& other) : digest_{}, form_(other.form_) {
  if (form_ == Form::kText) {
    text_ = new std::wstring(*other.text_);
  } else {
    std::memcpy(digest_, other.digest_, sizeof digest_);
  }
}

Md5Value& Md5Value::operator=(const Md5Value& other) {
  // Builds a copy first; the move assignment then releases the old text and takes over the copy's
  // member.
  if (this != &other) *this = Md5Value(other);
  return *this;
}

Md5Value::Md5Value(Md5Value&& other) noexcept : digest_{}, form_(other.form_) {
  // The 16 copied bytes carry whichever member is live, digest or pointer. Setting `other` to
  // kEmpty keeps its destructor from deleting a pointer now owned here.
  std::memcpy(digest_, other.digest_, sizeof digest_);
  other.form_ = Form::kEmpty;
}

Md5Value& Md5Value::operator=(Md5Value&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(digest_, other.digest_, sizeof digest_);
    form_ = other.form_;
    other.form_ = Form::kEmpty;
  }
  return *this;
}

Md5Value::~Md5Value() { Release(); }

void Md5Value::Release() noexcept {
  if (form_ == Form::kText) delete text_;
  form_ = Form::kEmpty;
}

std::wstring Md5Value::Text() const {
  switch (form_) {
    case Form::kEmpty:
      return std::wstring();
    case Form::kText:
      return *text_;
    case Form::kLowerHex:
    case Form::kUpperHex:
      break;
  }
  const char* digits = form_ == Form::kUpperHex ? "0123456789ABCDEF" : "0123456789abcdef";
  std::wstring text(kHexDigits, L'0');
  for (size_t i = 0; i < sizeof digest_; ++i) {
    text[2 * i] = static_cast<wchar_t>(digits[digest_[i] >> 4]);
    text[2 * i + 1] = static_cast<wchar_t>(digits[digest_[i] & 15]);
  }
  return text;
}

bool operator==(const Md5Value& a, const Md5Value& b) {
  // Upper and lower forms of the same digest are unequal here, which keeps values equal only when
  // their texts are.
  if (a.form_ != b.form_) return false;
  switch (a.form_) {
    case Md5Value::Form::kEmpty:
      return true;
    case Md5Value::Form::kText:
      return *a.text_ == *b.text_;
    case Md5Value::Form::kLowerHex:
    case Md5Value::Form::kUpperHex:
      break;
  }
  return std::memcmp(a.digest_, b.digest_, sizeof a.digest_) == 0;
}

}  // namespace lumora
