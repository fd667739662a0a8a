// 7zra.dll: the archive library the launcher loads to unpack packs. It
// offers the 7z format handler through CreateObject; the handler reads the
// archive from the caller's IInStream with our archive reader and hands
// items to the caller's IArchiveExtractCallback in the order 7-Zip does:
// GetStream, PrepareOperation, the contents through Write, then
// SetOperationResult; SetTotal once and SetCompleted as bytes go by.
//
// Archives are read from offset 0 (no self-extractor search). Encrypted
// blocks ask the callback's ICryptoGetTextPassword once; a failure there
// ends Extract with that result, a password still cannot decrypt (no AES).
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "archive_interfaces_win.h"
#include "archive_reader.h"

namespace lumora::sevenzip {
namespace {

// The caller's stream as the reader's input.
class CallerStreamInput final : public ArchiveInput {
 public:
  // Holds the pointer without a reference of its own; the handler keeps the stream in stream_, and
  // Close drops it only after this object.
  explicit CallerStreamInput(IInStream* stream) : stream_(stream) {}

  bool Read(void* data, size_t size, size_t* processed) noexcept override {
    // Requests are cut to 1 GiB because the COM call takes a UINT32, so processed can be less than
    // size.
    const UINT32 want = static_cast<UINT32>(std::min<size_t>(size, UINT32{1} << 30));
    UINT32 got = 0;
    const HRESULT result = stream_->Read(data, want, &got);
    if (FAILED(result)) {
      // Kept so Open and Extract can return the caller's own code when the reader reports a read
      // error.
      error_ = result;
      return false;
    }
    *processed = got;
    return true;
  }

  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override {
    UINT64 now = 0;
    const HRESULT result = stream_->Seek(offset, static_cast<UINT32>(origin), &now);
    if (FAILED(result)) {
      error_ = result;
      return false;
    }
    *position = now;
    return true;
  }

  // E_FAIL when the reader reported a read error but no HRESULT was recorded.
  HRESULT error() const { return error_ == S_OK ? E_FAIL : error_; }

 private:
  IInStream* stream_;
  HRESULT error_ = S_OK;
};

// Passes the reader's items to the caller's callback.
class CallbackSink final : public ExtractSink {
 public:
  CallbackSink(IArchiveExtractCallback* callback, bool test_mode)
      : callback_(callback), test_mode_(test_mode) {}

  // E_ABORT when a callback stopped the work with a non-failure code such as S_FALSE.
  HRESULT error() const { return error_ == S_OK ? E_ABORT : error_; }

  // Returns whether extraction goes on. The password is freed at once since it is never used; only
  // a failing or non-S_OK answer stops Extract.
  bool OnPasswordNeeded() override {
    ICryptoGetTextPassword* getter = nullptr;
    if (FAILED(callback_->QueryInterface(kIidCryptoGetTextPassword,
                                         reinterpret_cast<void**>(&getter))) ||
        !getter) {
      return true;  // no one to ask: the items fail as undecodable
    }
    BSTR password = nullptr;
    const HRESULT result = getter->CryptoGetTextPassword(&password);
    getter->Release();
    SysFreeString(password);
    return Check(result);
  }

  // The callback may return no stream, for example for a skipped item; Write then discards the
  // bytes.
  bool BeginItem(uint32_t index) override {
    const INT32 mode = test_mode_ ? kAskTest : kAskExtract;
    ISequentialOutStream* stream = nullptr;
    if (!Check(callback_->GetStream(index, &stream, mode))) {
      // On failure a stream already handed over is released here, since it was never adopted.
      if (stream) stream->Release();
      return false;
    }
    stream_ = ComRef<ISequentialOutStream>::Adopt(stream);
    return Check(callback_->PrepareOperation(mode));
  }

  bool Write(const void* data, size_t size) override {
    if (!stream_) return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The stream may accept fewer bytes than offered, so writing repeats; a write of zero bytes
    // would loop forever and counts as failure.
    while (size != 0) {
      const UINT32 want = static_cast<UINT32>(std::min<size_t>(size, UINT32{1} << 30));
      UINT32 written = 0;
      if (!Check(stream_->Write(bytes, want, &written))) return false;
      if (written == 0) {
        error_ = E_FAIL;
        return false;
      }
      bytes += written;
      size -= written;
    }
    return true;
  }

  bool EndItem(ItemResult result) override {
    // The stream goes first: the callback closes its file when told the result.
    stream_.Reset();
    return Check(callback_->SetOperationResult(static_cast<INT32>(result)));
  }

  // The running count of done bytes goes to SetCompleted; a non-S_OK answer stops extraction.
  bool OnProgress(uint64_t done) override {
    const UINT64 value = done;
    return Check(callback_->SetCompleted(&value));
  }

 private:
  // Only S_OK continues. Failures are kept as they are; other success codes become E_ABORT.
  bool Check(HRESULT result) {
    if (result == S_OK) return true;
    error_ = FAILED(result) ? result : E_ABORT;
    return false;
  }

  IArchiveExtractCallback* callback_;
  bool test_mode_;
  ComRef<ISequentialOutStream> stream_;
  HRESULT error_ = S_OK;
};

struct PropertyInfo {
  PROPID id;
  VARTYPE type;
};
// The item properties offered through GetNumberOfProperties and GetPropertyInfo.
const PropertyInfo kItemProperties[] = {
    {kpidPath, VT_BSTR},      {kpidIsDir, VT_BOOL}, {kpidSize, VT_UI8},       {kpidAttrib, VT_UI4},
    {kpidMTime, VT_FILETIME}, {kpidCRC, VT_UI4},    {kpidEncrypted, VT_BOOL},
};

// Maps reader statuses for Extract; kAborted and kReadError are handled before this.
HRESULT StatusToResult(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kOk:
      return S_OK;
    case ArchiveStatus::kOutOfMemory:
      return E_OUTOFMEMORY;
    case ArchiveStatus::kBadIndex:
      return E_INVALIDARG;
    default:
      return E_FAIL;
  }
}

class SevenZipHandler final : public IInArchive {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // Only IUnknown and IInArchive are offered, both as the same pointer.
    if (SameId(iid, kIidUnknown) || SameId(iid, kIidInArchive)) {
      *object = static_cast<IInArchive*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  // The destructor is private, so an object is destroyed only here, when the last reference goes.
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64*, IArchiveOpenCallback*) override {
    // Closing first means a failed Open leaves the handler with no archive.
    Close();
    if (!stream) return E_INVALIDARG;
    try {
      auto input = std::make_unique<CallerStreamInput>(stream);
      auto reader = std::make_unique<ArchiveReader>();
      const ArchiveStatus status = reader->Open(*input);
      switch (status) {
        case ArchiveStatus::kOk:
          break;
        case ArchiveStatus::kReadError:
          return input->error();
        case ArchiveStatus::kOutOfMemory:
          return E_OUTOFMEMORY;
        default:
          // Anything but a read or memory failure means the input is not an archive this reader
          // handles.
          return S_FALSE;  // not a 7z archive we can read
      }
      // Ownership moves into the handler only after a successful open.
      stream_ = ComRef<IInStream>(stream);
      input_ = std::move(input);
      reader_ = std::move(reader);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT STDMETHODCALLTYPE Close() override {
    // The reader goes first, then its input, then the stream the input points to.
    reader_.reset();
    input_.reset();
    stream_.Reset();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* count) override {
    if (!count) return E_POINTER;
    *count = reader_ ? reader_->ItemCount() : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID prop, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    // Initialised first, so unknown or undefined properties return VT_EMPTY with S_OK.
    PropVariantInit(value);
    if (!reader_ || index >= reader_->ItemCount()) return E_INVALIDARG;
    const ArchiveItem& item = reader_->Item(index);
    switch (prop) {
      case kpidPath:
        if (item.has_path) {
          // Paths go out with the system's separator, as 7-Zip gives them.
          std::wstring path = item.path;
          // Example: a/b.txt becomes a\b.txt.
          std::replace(path.begin(), path.end(), L'/', L'\\');
          value->bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
          if (!value->bstrVal) return E_OUTOFMEMORY;
          value->vt = VT_BSTR;
        }
        break;
      case kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = item.is_dir ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kpidSize:
        value->vt = VT_UI8;
        value->uhVal.QuadPart = item.size;
        break;
      case kpidAttrib:
        if (item.attrib_defined) {
          value->vt = VT_UI4;
          value->ulVal = item.attrib;
        }
        break;
      case kpidMTime:
        if (item.mtime_defined) {
          value->vt = VT_FILETIME;
          // Splits the 64-bit time into the FILETIME halves: low 32 bits, then high 32 bits.
          value->filetime.dwLowDateTime = static_cast<DWORD>(item.mtime);
          value->filetime.dwHighDateTime = static_cast<DWORD>(item.mtime >> 32);
        }
        break;
      case kpidCRC:
        if (item.crc_defined) {
          value->vt = VT_UI4;
          value->ulVal = item.crc;
        }
        break;
      case kpidEncrypted:
        value->vt = VT_BOOL;
        value->boolVal = item.encrypted ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default:
        break;  // not known: empty
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 count, INT32 test_mode,
                                    IArchiveExtractCallback* callback) override {
    if (!callback) return E_INVALIDARG;
    if (!reader_) return E_FAIL;
    try {
      // A count of 0xFFFFFFFF means all items; the null index list tells the reader the same.
      if (count == 0xFFFFFFFF) {
        indices = nullptr;
        count = reader_->ItemCount();
      }
      HRESULT result = callback->SetTotal(reader_->TotalSize(indices, count));
      // A non-S_OK success code from SetTotal also stops extraction, as E_ABORT.
      if (result != S_OK) return FAILED(result) ? result : E_ABORT;
      CallbackSink sink(callback, test_mode != 0);
      const ArchiveStatus status = reader_->Extract(indices, count, sink);
      // A stop from the callback returns the callback's own code; a read failure returns the
      // stream's code.
      if (status == ArchiveStatus::kAborted) return sink.error();
      if (status == ArchiveStatus::kReadError) return input_->error();
      return StatusToResult(status);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    PropVariantInit(value);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<UINT32>(sizeof kItemProperties / sizeof kItemProperties[0]);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32 index, BSTR* name, PROPID* prop,
                                            VARTYPE* type) override {
    if (index >= sizeof kItemProperties / sizeof kItemProperties[0]) return E_INVALIDARG;
    // No names are given; callers go by the PROPID.
    if (name) *name = nullptr;
    if (prop) *prop = kItemProperties[index].id;
    if (type) *type = kItemProperties[index].type;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32, BSTR*, PROPID*, VARTYPE*) override {
    return E_INVALIDARG;
  }

 private:
  ~SevenZipHandler() = default;

  // Starts at zero; CreateObject takes the first reference.
  LONG references_ = 0;
  ComRef<IInStream> stream_;
  std::unique_ptr<CallerStreamInput> input_;
  std::unique_ptr<ArchiveReader> reader_;
};

}  // namespace
}  // namespace lumora::sevenzip

// The library's one entry: the 7z handler as IInArchive (or IUnknown).
extern "C" __declspec(dllexport) HRESULT WINAPI
    CreateObject(const GUID* clsid, const GUID* iid, void** object) {
  using namespace lumora::sevenzip;
  // Only the 7z handler class is created, and only as IInArchive or IUnknown. The object starts
  // with one reference, which the caller owns.
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  if (!SameId(*clsid, kClsid7zHandler)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!SameId(*iid, kIidInArchive) && !SameId(*iid, kIidUnknown)) return E_NOINTERFACE;
  auto* handler = new (std::nothrow) SevenZipHandler();
  if (!handler) return E_OUTOFMEMORY;
  handler->AddRef();
  *object = static_cast<IInArchive*>(handler);
  return S_OK;
}
