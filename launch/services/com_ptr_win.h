// Owners for what the shell and firewall calls hand out: an interface
// pointer released once, and a system string freed once.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace lumora {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // The slot a call fills; whatever was held is released first.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class SystemString {
 public:
  SystemString() = default;
  ~SystemString() { SysFreeString(value_); }
  SystemString(const SystemString&) = delete;
  SystemString& operator=(const SystemString&) = delete;
  // False when the string cannot be allocated.
  bool Assign(const std::wstring& text) {
    SysFreeString(value_);
    value_ = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return value_ != nullptr;
  }
  BSTR Get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

}  // namespace lumora
