// The 7-Zip archive library's binary interface, as shared by 7zra.dll and
// the launcher: COM-style interfaces (IUnknown's three slots first, then
// the methods in the order below, __stdcall, HRESULT results), their
// identifiers {23170F69-40C1-278A-0000-00yy00xx0000}, the property numbers
// and the codes passed to the extraction callback.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <unknwn.h>

#include <cstdint>

namespace lumora::sevenzip {

// `group` fills the yy and `id` the xx places of the pattern in the header comment, so
// MakeId(0x03, 0x01) gives {23170F69-40C1-278A-0000-000300010000}.
constexpr GUID MakeId(uint8_t group, uint8_t id) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

// Class of the 7z format handler.
constexpr GUID kClsid7zHandler = {
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Each value must equal the library's identifier for the same interface; related interfaces share
// a group byte (0x03 for the streams, 0x06 for the archive ones).
constexpr GUID kIidProgress = MakeId(0x00, 0x05);
constexpr GUID kIidSequentialInStream = MakeId(0x03, 0x01);
constexpr GUID kIidSequentialOutStream = MakeId(0x03, 0x02);
constexpr GUID kIidInStream = MakeId(0x03, 0x03);
constexpr GUID kIidOutStream = MakeId(0x03, 0x04);
constexpr GUID kIidStreamGetSize = MakeId(0x03, 0x06);
constexpr GUID kIidStreamGetProps = MakeId(0x03, 0x08);
constexpr GUID kIidStreamGetProps2 = MakeId(0x03, 0x09);
constexpr GUID kIidCryptoGetTextPassword = MakeId(0x05, 0x10);
constexpr GUID kIidArchiveOpenCallback = MakeId(0x06, 0x10);
constexpr GUID kIidArchiveExtractCallback = MakeId(0x06, 0x20);
constexpr GUID kIidInArchive = MakeId(0x06, 0x60);
// The standard COM identifier of IUnknown, which every interface here derives from.
constexpr GUID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline bool SameId(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// Item properties (PROPID).
enum : PROPID {
  // These numbers are passed to GetProperty and must equal the library's values; numbers absent
  // from the list are not used here.
  kpidPath = 3,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidPackSize = 8,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidSolid = 13,
  kpidEncrypted = 15,
  kpidCRC = 19,
};

// askExtractMode of GetStream and PrepareOperation.
enum : int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };

// opRes of SetOperationResult.
enum : int32_t {
  // Only kOpOk reports success for an item; the others name why it failed.
  kOpOk = 0,
  kOpUnsupportedMethod = 1,
  kOpDataError = 2,
  kOpCrcError = 3,
};

// The library reads this struct through GetProps2, so field order and widths are binary layout and
// may not be reordered or resized.
struct CStreamFileProps {
  UINT64 Size;
  UINT64 VolID;
  UINT64 FileID_Low;
  UINT64 FileID_High;
  UINT32 NumLinks;
  UINT32 Attrib;
  FILETIME CTime;
  FILETIME ATime;
  FILETIME MTime;
};

// Each interface declares only its own methods after its base's; the library calls by vtable slot,
// not name, so methods must never be reordered or inserted.
struct ISequentialInStream : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) = 0;
};

// Adds Seek after Read, so an IInStream also serves wherever an ISequentialInStream is taken.
struct IInStream : public ISequentialInStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* new_position) = 0;
};

struct IStreamGetSize : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSize(UINT64* size) = 0;
};

struct IStreamGetProps : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProps(UINT64* size, FILETIME* ctime, FILETIME* atime,
                                             FILETIME* mtime, UINT32* attrib) = 0;
};

struct IStreamGetProps2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProps2(CStreamFileProps* props) = 0;
};

struct ISequentialOutStream : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) = 0;
};

struct IOutStream : public ISequentialOutStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* new_position) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(UINT64 new_size) = 0;
};

struct IProgress : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* complete) = 0;
};

struct IArchiveOpenCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;
};

// Derives from IProgress, so SetTotal and SetCompleted take the slots before GetStream.
struct IArchiveExtractCallback : public IProgress {
  virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream,
                                              INT32 ask_extract_mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 ask_extract_mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 operation_result) = 0;
};

struct ICryptoGetTextPassword : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

// Ten slots after IUnknown's three, in this order: Open, Close, the item queries, Extract, then
// the property and archive-level queries.
struct IInArchive : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64* max_check_start_position,
                                         IArchiveOpenCallback* open_callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 count, INT32 test_mode,
                                            IArchiveExtractCallback* callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32 index, BSTR* name, PROPID* prop,
                                                    VARTYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32 index, BSTR* name, PROPID* prop,
                                                           VARTYPE* type) = 0;
};

// The library's entry point.
using CreateObjectFunc = HRESULT(WINAPI*)(const GUID* clsid, const GUID* iid, void** object);

// Holds one reference; move-only.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Shares an existing object: it takes a reference of its own, so the caller still holds, and
  // must release, its own one.
  explicit ComRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ~ComRef() { Reset(); }
  // Moving leaves the source empty, so exactly one ComRef releases the reference.
  ComRef(ComRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComRef& operator=(ComRef&& other) noexcept {
    // Without this check a self-move would release the object and then keep its dangling pointer.
    if (this != &other) {
      Reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  // Takes over a reference the caller already owns.
  static ComRef Adopt(T* object) {
    // Unlike the pointer constructor there is no AddRef, which suits out-parameters such as
    // CreateObjectFunc's that already carry a reference.
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  void Reset() {
    // Clearing after Release makes a second Reset or the destructor do nothing.
    if (object_) object_->Release();
    object_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace lumora::sevenzip
