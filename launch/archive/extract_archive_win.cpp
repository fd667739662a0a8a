// ExtractArchive on Windows: 7zra.dll from the executable's folder, its 7z
// handler driven with our file streams and extraction callback.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <string>

#include "archive_interfaces_win.h"
#include "archive_path.h"
#include "extract_archive.h"
#include "extract_archive_internal.h"
#include "file_io.h"

namespace lumora {
namespace {

using namespace sevenzip;

// Each Read asks ReadFile for at most 4 MiB and reports through processed how much it got.
constexpr DWORD kMaxRead = 4 * 1024 * 1024;
// Passed to the handler's Open as the furthest start position at which it looks for the archive.
constexpr UINT64 kMaxCheckStartPosition = 8 * 1024 * 1024;
// Attributes a file may be given; the rest (directory, reparse point, the
// Unix mode 7-Zip keeps in the high half) describe, they are not settable.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Wraps the last Win32 error as a failure HRESULT: ERROR_DISK_FULL (0x70) becomes 0x80070070.
HRESULT LastError() { return static_cast<HRESULT>(0x80070000u | (GetLastError() & 0xFFFF)); }

// The streams' Seek: origin 0, 1, 2 as SetFilePointerEx takes them.
HRESULT SeekFile(HANDLE file, INT64 offset, UINT32 origin, UINT64* new_position) {
  // Origins beyond 2 are refused before they reach SetFilePointerEx.
  if (origin > 2) return STG_E_INVALIDFUNCTION;
  LARGE_INTEGER distance, now;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &now, origin)) return LastError();
  if (new_position) *new_position = static_cast<UINT64>(now.QuadPart);
  return S_OK;
}

// Reference counting as the library expects: objects start at 0 and are
// deleted by the release that brings them back to 0.
#define LUMORA_COM_REFCOUNT                                                                \
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); } \
  ULONG STDMETHODCALLTYPE Release() override {                                             \
    const LONG left = InterlockedDecrement(&references_);                                  \
    if (left == 0) delete this;                                                            \
    return left;                                                                           \
  }                                                                                        \
  LONG references_ = 0;

// The archive file as the 7z handler reads it: sequential and positioned reads, plus its size and
// file properties on request.
class CInFileStream final : public IInStream,
                            public IStreamGetSize,
                            public IStreamGetProps,
                            public IStreamGetProps2 {
 public:
  bool Open(const std::wstring& path) {
    // Other processes may still read the archive while it is open, but not write to it.
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown and both reading interfaces resolve to the same IInStream pointer; every success
    // adds a reference.
    if (SameId(iid, kIidUnknown) || SameId(iid, kIidSequentialInStream) ||
        SameId(iid, kIidInStream)) {
      *object = static_cast<IInStream*>(this);
    } else if (SameId(iid, kIidStreamGetSize)) {
      *object = static_cast<IStreamGetSize*>(this);
    } else if (SameId(iid, kIidStreamGetProps)) {
      *object = static_cast<IStreamGetProps*>(this);
    } else if (SameId(iid, kIidStreamGetProps2)) {
      *object = static_cast<IStreamGetProps2*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  LUMORA_COM_REFCOUNT

  HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override {
    DWORD got = 0;
    const BOOL ok = ReadFile(file_, data, std::min<DWORD>(size, kMaxRead), &got, nullptr);
    if (processed) *processed = got;
    return ok ? S_OK : LastError();
  }

  HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* new_position) override {
    return SeekFile(file_, offset, origin, new_position);
  }

  HRESULT STDMETHODCALLTYPE GetSize(UINT64* size) override {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file_, &value)) return LastError();
    *size = static_cast<UINT64>(value.QuadPart);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetProps(UINT64* size, FILETIME* ctime, FILETIME* atime,
                                     FILETIME* mtime, UINT32* attrib) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file_, &info)) return LastError();
    // The size is put together from its two 32-bit halves.
    if (size) *size = (UINT64{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (ctime) *ctime = info.ftCreationTime;
    if (atime) *atime = info.ftLastAccessTime;
    if (mtime) *mtime = info.ftLastWriteTime;
    if (attrib) *attrib = info.dwFileAttributes;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetProps2(CStreamFileProps* props) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file_, &info)) return LastError();
    props->Size = (UINT64{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    props->VolID = info.dwVolumeSerialNumber;
    // The 64-bit file index fills FileID_Low; the high part stays 0.
    props->FileID_Low = (UINT64{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    props->FileID_High = 0;
    props->NumLinks = info.nNumberOfLinks;
    props->Attrib = info.dwFileAttributes;
    props->CTime = info.ftCreationTime;
    props->ATime = info.ftLastAccessTime;
    props->MTime = info.ftLastWriteTime;
    return S_OK;
  }

 private:
  // Private, so the object can only go through Release.
  ~CInFileStream() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// One item's temporary file. It keeps the first failed write's error so that the cause survives
// until SetOperationResult or Abandon.
class COutFileStream final : public IOutStream {
 public:
  bool Create(const std::wstring& path) {
    // CREATE_ALWAYS truncates a temporary file left over from an earlier run.
    file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!SameId(iid, kIidUnknown) && !SameId(iid, kIidOutStream)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IOutStream*>(this);
    AddRef();
    return S_OK;
  }
  LUMORA_COM_REFCOUNT

  HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) override {
    DWORD written = 0;
    const BOOL ok = WriteFile(file_, data, size, &written, nullptr);
    if (processed) *processed = written;
    // Only the first error is kept; later failures do not overwrite the cause.
    if (!ok && error_ == 0) error_ = GetLastError();
    return ok ? S_OK : LastError();
  }

  // The first failed write's system error; 0 when none failed.
  DWORD error() const { return error_; }

  HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* new_position) override {
    return SeekFile(file_, offset, origin, new_position);
  }

  HRESULT STDMETHODCALLTYPE SetSize(UINT64 new_size) override {
    LARGE_INTEGER zero, here, target;
    zero.QuadPart = 0;
    target.QuadPart = static_cast<LONGLONG>(new_size);
    // The current position is saved and restored around the truncate or extend, so writing
    // continues where it was.
    if (!SetFilePointerEx(file_, zero, &here, FILE_CURRENT) ||
        !SetFilePointerEx(file_, target, nullptr, FILE_BEGIN) || !SetEndOfFile(file_) ||
        !SetFilePointerEx(file_, here, nullptr, FILE_BEGIN)) {
      return LastError();
    }
    return S_OK;
  }

  // Must come before Close, since it needs the open handle.
  void SetModificationTime(const FILETIME& time) { SetFileTime(file_, nullptr, nullptr, &time); }

  // Can be called more than once; after the first call the handle is invalid and the method
  // returns S_OK.
  HRESULT Close() {
    if (file_ == INVALID_HANDLE_VALUE) return S_OK;
    const BOOL ok = CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return ok ? S_OK : LastError();
  }

 private:
  ~COutFileStream() { Close(); }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
};

// Error 0 gives an empty cause, so LogItemFailure falls back to the result code's own text.
std::wstring ErrorCause(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return kExtractDiskFull;
  if (error == ERROR_FILENAME_EXCED_RANGE) return L"name too long";
  return error == 0 ? std::wstring() : L"system error " + std::to_wstring(error);
}

// Reads one item's path: the stored text, "[Content]" when the item has none.
HRESULT ReadItemPath(IInArchive* archive, UINT32 index, std::wstring* path) {
  PROPVARIANT value;
  PropVariantInit(&value);
  HRESULT result = archive->GetProperty(index, kpidPath, &value);
  // S_FALSE and other non-failing results other than S_OK are turned into E_FAIL.
  if (result != S_OK) return FAILED(result) ? result : E_FAIL;
  // An empty property means a nameless item, and it gets the name ItemOutputName gives an empty
  // path.
  if (value.vt == VT_EMPTY) {
    *path = ItemOutputName(L"");
  } else if (value.vt == VT_BSTR) {
    *path = ItemOutputName(value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal))
                                         : std::wstring());
  } else {
    result = E_FAIL;
  }
  // Frees the BSTR, if any, after it has been copied.
  PropVariantClear(&value);
  return result;
}

// Per item the handler calls GetStream, PrepareOperation and then SetOperationResult. GetStream
// first calls Abandon, so an item whose result never came is cleaned up when the next item starts
// or, through ExtractWith, when Extract returns.
class CArchiveExtractCallback final : public IArchiveExtractCallback,
                                      public ICryptoGetTextPassword {
 public:
  void Init(IInArchive* archive, const std::wstring& output_dir, UnpackProgress* progress) {
    archive_ = archive;
    output_dir_ = WithTrailingSeparator(output_dir);
    progress_ = progress;
    // Init only clears password_defined_, so CryptoGetTextPassword refuses.
    password_defined_ = false;
  }

  // Whether any item ended with a failure (its file is removed then).
  bool failed() const { return failed_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (SameId(iid, kIidUnknown)) {
      *object = static_cast<IArchiveExtractCallback*>(this);
    } else if (SameId(iid, kIidCryptoGetTextPassword)) {
      *object = static_cast<ICryptoGetTextPassword*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  LUMORA_COM_REFCOUNT

  HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) override {
    total_ = total;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* complete) override {
    if (complete) completed_ = *complete;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream,
                                      INT32 ask_extract_mode) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    // Deletes and logs a previous item that has a stream but never reached SetOperationResult.
    Abandon();

    HRESULT result = ReadItemPath(archive_, index, &item_path_);
    if (result != S_OK) return result;
    // The whole archive was checked before extraction; kept as a guard.
    if (!IsSafeItemPath(item_path_)) return E_ABORT;
    // Test and skip modes get no stream, so nothing is written for them.
    if (ask_extract_mode != kAskExtract) return S_OK;

    result = ReadAttributes(index);
    if (result != S_OK) return result;
    full_path_ = output_dir_ + item_path_;
    if (progress_->item_hook) progress_->item_hook(item_path_);

    // Folders get no stream; SetOperationResult then finds no out_stream_ and only applies
    // attributes.
    if (is_dir_) {
      CreateDirectories(full_path_);
      return S_OK;
    }
    const std::wstring parent = DirectoryPart(full_path_);
    if (!parent.empty()) CreateDirectories(parent);
    temp_path_ = extract_detail::ItemTempName(full_path_);
    auto* file = new COutFileStream();
    ComRef<COutFileStream> holder(file);
    // If Create fails, holder releases the object when GetStream returns.
    if (!file->Create(temp_path_)) {
      failed_ = true;
      extract_detail::LogItemFailure(*progress_, full_path_, item_path_, kOpDataError,
                                     ErrorCause(GetLastError()));
      return E_ABORT;
    }
    out_stream_ = std::move(holder);
    writing_file_ = true;
    *stream = file;
    // The extra reference belongs to the handler, which releases its stream separately from
    // out_stream_.
    file->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 ask_extract_mode) override {
    extract_mode_ = ask_extract_mode == kAskExtract;
    // Every item is counted, folders and skipped items included.
    extract_detail::CountStartedItem(*progress_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 operation_result) override {
    bool ok = operation_result == kOpOk;
    HRESULT result = S_OK;
    std::wstring cause;
    if (out_stream_) {
      // The time is set before Close, while the handle is still open.
      if (ok && mtime_defined_) out_stream_->SetModificationTime(mtime_);
      DWORD error = out_stream_->error();
      result = out_stream_->Close();
      // A failed close's HRESULT gives back its Win32 code from the low 16 bits: 0x80070070
      // becomes 0x70.
      if (error == 0 && result != S_OK) error = static_cast<DWORD>(result) & 0xFFFF;
      out_stream_.Reset();
      // The file goes into place only whole: written, closed, checked.
      if (ok && error == 0 &&
          (!RemoveExisting(full_path_) ||
           !MoveFileExW(temp_path_.c_str(), full_path_.c_str(), MOVEFILE_REPLACE_EXISTING))) {
        error = GetLastError();
      }
      if (error != 0) {
        ok = false;
        cause = ErrorCause(error);
        // When Close itself succeeded, the rename or write error is what the handler is told.
        if (result == S_OK) result = static_cast<HRESULT>(0x80070000u | (error & 0xFFFF));
      }
    }
    if (!ok) {
      // A damaged or cut-short file must not pass for a good one.
      failed_ = true;
      if (writing_file_) DeleteFileW(temp_path_.c_str());
      extract_detail::LogItemFailure(
          *progress_, writing_file_ ? full_path_ : item_path_, item_path_,
          operation_result == kOpOk ? kOpDataError : operation_result, cause);
    } else if (extract_mode_ && attrib_defined_) {
      // Attributes go on the final path after the rename, and only the settable bits; folders get
      // them too.
      SetFileAttributesW(full_path_.c_str(), attrib_ & kSettableAttributes);
    }
    // Cleared so that the next Abandon does not delete a file already moved into place.
    writing_file_ = false;
    return result;
  }

  // An item whose result never came (the library stopped on a failed
  // write, as 7-Zip does): its partial file goes, and the call fails.
  void Abandon() {
    if (out_stream_) {
      const DWORD error = out_stream_->error();
      out_stream_->Close();
      out_stream_.Reset();
      if (writing_file_) {
        failed_ = true;
        DeleteFileW(temp_path_.c_str());
        extract_detail::LogItemFailure(*progress_, full_path_, item_path_, kOpDataError,
                                       ErrorCause(error));
      }
    }
    writing_file_ = false;
  }

  // With no password defined this returns E_ABORT and leaves *password null.
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override {
    if (password) *password = nullptr;
    if (!password_defined_) return E_ABORT;
    *password = SysAllocString(password_.c_str());
    return *password ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~CArchiveExtractCallback() = default;

  // Each property must be of its expected type or VT_EMPTY; VT_EMPTY means undefined, and for
  // kpidIsDir it means not a folder.
  HRESULT ReadAttributes(UINT32 index) {
    PROPVARIANT value;
    PropVariantInit(&value);
    HRESULT result = archive_->GetProperty(index, kpidAttrib, &value);
    if (result != S_OK) return FAILED(result) ? result : E_FAIL;
    attrib_defined_ = value.vt == VT_UI4;
    attrib_ = attrib_defined_ ? value.ulVal : 0;
    if (value.vt != VT_EMPTY && value.vt != VT_UI4) return E_FAIL;

    PropVariantInit(&value);
    result = archive_->GetProperty(index, kpidIsDir, &value);
    if (result != S_OK) return FAILED(result) ? result : E_FAIL;
    if (value.vt != VT_EMPTY && value.vt != VT_BOOL) return E_FAIL;
    is_dir_ = value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;

    PropVariantInit(&value);
    result = archive_->GetProperty(index, kpidMTime, &value);
    if (result != S_OK) return FAILED(result) ? result : E_FAIL;
    if (value.vt != VT_EMPTY && value.vt != VT_FILETIME) return E_FAIL;
    mtime_defined_ = value.vt == VT_FILETIME;
    if (mtime_defined_) mtime_ = value.filetime;
    return S_OK;
  }

  // A file in the way is deleted; a read-only one is made writable first,
  // or a pack holding read-only files could never be unpacked twice.
  static bool RemoveExisting(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file counts as removed.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (DeleteFileW(path.c_str())) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if (DeleteFileW(path.c_str())) return true;
    }
    return false;
  }

  IInArchive* archive_ = nullptr;
  std::wstring output_dir_;
  std::wstring item_path_;
  std::wstring full_path_;
  std::wstring temp_path_;
  DWORD attrib_ = 0;
  bool attrib_defined_ = false;
  bool is_dir_ = false;
  FILETIME mtime_ = {};
  bool mtime_defined_ = false;
  bool extract_mode_ = false;
  ComRef<COutFileStream> out_stream_;
  bool writing_file_ = false;
  bool password_defined_ = false;
  std::wstring password_;
  UnpackProgress* progress_ = nullptr;
  UINT64 total_ = 0;
  UINT64 completed_ = 0;
  bool failed_ = false;
};

std::wstring LibraryPath() {
  wchar_t module[MAX_PATH + 1] = {};
  // The executable's own path; the DLL is looked for in its folder.
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return DirectoryPart(std::wstring(module, length)) + L"7zra.dll";
}

// Loaded for one call and freed at its end, whatever happens.
class Library {
 public:
  // module_ is null when the library cannot be loaded; get() reports that.
  explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Opens the archive through our stream, records the item count, refuses the whole archive if any
// path is unsafe, then extracts everything through the callback.
int ExtractWith(IInArchive* archive, const std::wstring& output_dir, UnpackProgress& progress,
                const std::wstring& archive_path) {
  auto* stream = new CInFileStream();
  ComRef<CInFileStream> stream_ref(stream);
  if (!stream->Open(archive_path)) return kExtractCannotOpenFile;
  // Only S_OK is accepted; S_FALSE also counts as not an archive.
  if (archive->Open(stream, &kMaxCheckStartPosition, nullptr) != S_OK) return kExtractNotArchive;

  UINT32 count = 0;
  if (archive->GetNumberOfItems(&count) != S_OK) return kExtractNotArchive;
  progress.item_count = static_cast<int>(count);

  // Nothing is written when any item would land outside the output folder.
  for (UINT32 i = 0; i < count; ++i) {
    std::wstring path;
    if (ReadItemPath(archive, i, &path) != S_OK) return kExtractFailed;
    if (!IsSafeItemPath(path)) {
      extract_detail::LogUnsafeItemPath(progress, archive_path, path);
      return kExtractFailed;
    }
  }

  auto* callback = new CArchiveExtractCallback();
  ComRef<CArchiveExtractCallback> callback_ref(callback);
  callback->Init(archive, output_dir, &progress);
  // Null indices with 0xFFFFFFFF asks for every item, and test mode 0 means a real extraction.
  const HRESULT result = archive->Extract(nullptr, 0xFFFFFFFF, 0, callback);
  // Cleans up an item left open if the handler stopped partway through it.
  callback->Abandon();
  // A failing item makes the call fail even when Extract itself returned S_OK.
  return result == S_OK && !callback->failed() ? kExtractOk : kExtractFailed;
}

}  // namespace

namespace extract_detail {

int ExtractArchiveWithLibrary(const std::wstring& library_path, const std::wstring& output_dir,
                              UnpackProgressHook hook, UnpackProgress* progress,
                              const std::wstring& archive_path) {
  UnpackProgress fallback;
  UnpackProgress& record = StartProgress(std::move(hook), progress, fallback);

  const Library library(library_path);
  if (!library.get()) return kExtractNoLibrary;
  const auto create = reinterpret_cast<CreateObjectFunc>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "CreateObject")));
  if (!create) return kExtractNoCreateObject;
  void* object = nullptr;
  // A success code with no object still counts as a failure.
  if (create(&kClsid7zHandler, &kIidInArchive, &object) != S_OK || !object) {
    return kExtractCreateObjectFailed;
  }
  // Released before the library is freed: the handler's code lives there.
  const ComRef<IInArchive> archive = ComRef<IInArchive>::Adopt(static_cast<IInArchive*>(object));
  return ExtractWith(archive.get(), output_dir, record, archive_path);
}

}  // namespace extract_detail

int ExtractArchive(const std::wstring& output_dir, UnpackProgressHook hook,
                   UnpackProgress* progress, const std::wstring& archive_path) {
  // Uses the DLL beside the executable; tests call ExtractArchiveWithLibrary directly with another
  // path.
  return extract_detail::ExtractArchiveWithLibrary(LibraryPath(), output_dir, std::move(hook),
                                                   progress, archive_path);
}

}  // namespace lumora
