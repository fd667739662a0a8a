// 7zra.dll as any caller of the archive library sees it: CreateObject, the
// 7z handler's IInArchive, the variants it gives and the order of its
// callbacks. Windows only (runs under wine).
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "archive_interfaces_win.h"
#include "extract_archive.h"
#include "extract_archive_internal.h"

namespace lumora {
namespace {

using namespace sevenzip;
using test::Fixture;
using test::SourceTree;

// GetModuleFileNameW with a null module gives the running executable's path, and length keeps only
// the characters written; the tests look beside it for 7zra.dll and the other test libraries.
std::wstring ExecutableFolder() {
  wchar_t module[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return DirectoryPart(std::wstring(module, length));
}

// Reference counting for the test's COM objects: the count starts at zero, so whoever hands one
// out must AddRef it, and the Release that brings it to zero deletes it.
template <typename Base>
class TestObject : public Base {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so these objects can only be destroyed through Release, never by delete or on the
  // stack.
  virtual ~TestObject() = default;
  ULONG references_ = 0;
};

// Serves a whole fixture file from memory as the seekable stream the handler's Open reads.
class MemoryInStream final : public TestObject<IInStream> {
 public:
  explicit MemoryInStream(std::string data) : data_(std::move(data)) {}
  // Only IUnknown and IInStream are answered, and the pointer is AddRef'd before it is handed out,
  // as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (SameId(iid, kIidUnknown) || SameId(iid, kIidInStream)) {
      *object = static_cast<IInStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override {
    // Reading at or past the end gives zero bytes, not an error: with 10 bytes, position 8 and
    // size 5, n is 2; at position 12, n is 0.
    const size_t n =
        position_ >= data_.size() ? 0 : std::min<size_t>(size, data_.size() - position_);
    memcpy(data, data_.data() + position_, n);
    position_ += n;
    if (processed) *processed = static_cast<UINT32>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* new_position) override {
    // Origins 0, 1 and 2 count from the start, the current position and the end; offset -4 from
    // the end of 10 bytes gives position 6.
    const INT64 base = origin == 0   ? 0
                       : origin == 1 ? static_cast<INT64>(position_)
                                     : static_cast<INT64>(data_.size());
    // Unknown origins and positions before the start are refused, and the position is left
    // unchanged.
    if (origin > 2 || base + offset < 0) return E_INVALIDARG;
    position_ = static_cast<size_t>(base + offset);
    if (new_position) *new_position = position_;
    return S_OK;
  }

 private:
  std::string data_;
  size_t position_ = 0;
};

// Appends every write to a string owned by the caller, here one of RecordingCallback's contents
// entries.
class MemoryOutStream final : public TestObject<ISequentialOutStream> {
 public:
  explicit MemoryOutStream(std::string* sink) : sink_(sink) {}
  // Answers no interface, not even IUnknown, so the handler can use it only through the
  // ISequentialOutStream pointer it was given.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) override {
    // Every byte is accepted, so writes never fail or stop short.
    sink_->append(static_cast<const char*>(data), size);
    if (processed) *processed = size;
    return S_OK;
  }

 private:
  std::string* sink_;
};

// Records every callback as a line of text and keeps the items' bytes.
class RecordingCallback final : public TestObject<IArchiveExtractCallback>,
                                public ICryptoGetTextPassword {
 public:
  // offers_password decides whether QueryInterface hands out ICryptoGetTextPassword;
  // password_result is what a password request returns, E_ABORT (a refusal) by default.
  bool offers_password = false;
  HRESULT password_result = E_ABORT;
  std::vector<std::string> events;
  // Bytes received for each item, indexed by item index and grown in GetStream as indices arrive.
  std::vector<std::string> contents;
  UINT64 total = 0;
  UINT64 completed = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // The casts pick the base class whose vtable matches the interface asked for, since this one
    // object implements two interfaces.
    if (SameId(iid, kIidUnknown)) {
      *object = static_cast<IArchiveExtractCallback*>(this);
    } else if (offers_password && SameId(iid, kIidCryptoGetTextPassword)) {
      *object = static_cast<ICryptoGetTextPassword*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Both bases declare AddRef and Release; these overrides send both to the single TestObject
  // count.
  ULONG STDMETHODCALLTYPE AddRef() override { return TestObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TestObject::Release(); }

  HRESULT STDMETHODCALLTYPE SetTotal(UINT64 value) override {
    total = value;
    events.push_back("total");
    return S_OK;
  }
  // A null value is ignored and the last amount is kept.
  HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* value) override {
    if (value) completed = *value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream,
                                      INT32 mode) override {
    // Recorded as "stream <index> <mode>"; only mode kAskExtract gets a stream, and other modes
    // get null, so their bytes are not kept.
    events.push_back("stream " + std::to_string(index) + " " + std::to_string(mode));
    // Gives this index its own slot before a stream points at it, so indices arriving out of order
    // still land in their own entries.
    if (contents.size() <= index) contents.resize(index + 1);
    *stream = nullptr;
    if (mode == kAskExtract) {
      *stream = new MemoryOutStream(&contents[index]);
      (*stream)->AddRef();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 mode) override {
    events.push_back("prepare " + std::to_string(mode));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) override {
    events.push_back("result " + std::to_string(result));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override {
    events.push_back("password");
    *password = password_result == S_OK ? SysAllocString(L"Secret") : nullptr;
    return password_result;
  }
};

class SevenZipLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_FIXTURES();
    // Loaded by full path from beside the executable, so the library built with the tests is the
    // one tested.
    library_ = LoadLibraryW((ExecutableFolder() + L"7zra.dll").c_str());
    ASSERT_NE(library_, nullptr);
    // Cast through void* to turn the FARPROC that GetProcAddress returns into the entry's own
    // function type.
    create_ = reinterpret_cast<CreateObjectFunc>(
        reinterpret_cast<void*>(GetProcAddress(library_, "CreateObject")));
    ASSERT_NE(create_, nullptr);
  }
  void TearDown() override {
    // The handler must be released before FreeLibrary unloads the code its Release runs in.
    archive_.Reset();
    if (library_) FreeLibrary(library_);
  }

  // The handler with `name` opened; false when Open failed.
  HRESULT Open(const std::string& name) {
    // Every call makes a new handler, so a test can call Open again to switch fixtures; assigning
    // archive_ drops the previous one.
    void* object = nullptr;
    EXPECT_EQ(create_(&kClsid7zHandler, &kIidInArchive, &object), S_OK);
    // Adopt takes over the reference that CreateObject already gave, without adding another.
    archive_ = ComRef<IInArchive>::Adopt(static_cast<IInArchive*>(object));
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(Fixture(name), bytes));
    ComRef<MemoryInStream> stream(new MemoryInStream(bytes));
    // 8 << 20 is 8 MiB, the most the handler is told to scan for the start of the archive.
    const UINT64 max_check = 8 << 20;
    return archive_->Open(stream.get(), &max_check, nullptr);
  }

  UINT32 Count() {
    UINT32 count = 0;
    EXPECT_EQ(archive_->GetNumberOfItems(&count), S_OK);
    return count;
  }

  std::wstring Path(UINT32 index) {
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_EQ(archive_->GetProperty(index, kpidPath, &value), S_OK);
    // An item with no path gives a variant that is not a BSTR, reported as "<empty>"; the nameless
    // fixture depends on this.
    std::wstring path = value.vt == VT_BSTR ? value.bstrVal : L"<empty>";
    PropVariantClear(&value);
    return path;
  }

  HMODULE library_ = nullptr;
  CreateObjectFunc create_ = nullptr;
  ComRef<IInArchive> archive_;
};

TEST_F(SevenZipLibraryTest, CreateObjectAnswersOnlyThe7zHandler) {
  // Starts non-null, so the test can see CreateObject clear it on failure.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(create_(&kIidInArchive, &kIidInArchive, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(create_(&kClsid7zHandler, &kIidInStream, &object), E_NOINTERFACE);
  ASSERT_EQ(create_(&kClsid7zHandler, &kIidUnknown, &object), S_OK);
  auto* unknown = static_cast<IUnknown*>(object);
  void* archive = nullptr;
  ASSERT_EQ(unknown->QueryInterface(kIidInArchive, &archive), S_OK);
  // Release returns the count left: 1 once the QueryInterface reference is dropped, then 0 once
  // the CreateObject reference goes.
  EXPECT_EQ(static_cast<IInArchive*>(archive)->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
}

TEST_F(SevenZipLibraryTest, PropertiesArriveAsWindowsVariants) {
  ASSERT_EQ(Open("solid_bcj_lzma2"), S_OK);
  ASSERT_EQ(Count(), SourceTree().size());
  bool saw_nested = false;
  // Paths come back with backslashes; turned into forward slashes and UTF-8, they give the key of
  // the matching SourceTree entry.
  for (UINT32 i = 0; i < Count(); ++i) {
    std::wstring path = Path(i);
    saw_nested |= path == L"bin\\game.exe";  // the system's separator
    std::replace(path.begin(), path.end(), L'\\', L'/');
    const auto& expected = SourceTree().at(ToUtf8(path));

    // One variant serves all four reads; BOOL, UI4, FILETIME and UI8 hold no allocated memory, so
    // it needs no clearing between them.
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(archive_->GetProperty(i, kpidIsDir, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    // Folders have nullopt contents in SourceTree, so IsDir must be true for them and only for
    // them.
    EXPECT_EQ(value.boolVal != VARIANT_FALSE, !expected.has_value());
    ASSERT_EQ(archive_->GetProperty(i, kpidAttrib, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI4);
    ASSERT_EQ(archive_->GetProperty(i, kpidMTime, &value), S_OK);
    ASSERT_EQ(value.vt, VT_FILETIME);
    // The two FILETIME halves are joined into one 64-bit count and compared with the fixture's
    // fixed modification time.
    EXPECT_EQ((UINT64{value.filetime.dwHighDateTime} << 32) | value.filetime.dwLowDateTime,
              test::kFixtureMtime);
    ASSERT_EQ(archive_->GetProperty(i, kpidSize, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI8);
    // Folders are expected to report size 0.
    EXPECT_EQ(value.uhVal.QuadPart, expected ? expected->size() : 0u);
  }
  EXPECT_TRUE(saw_nested);

  ASSERT_EQ(Open("nameless"), S_OK);
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(Path(0), L"<empty>");
}

TEST_F(SevenZipLibraryTest, ExtractCallsBackPerItemInOrder) {
  ASSERT_EQ(Open("lzma"), S_OK);
  ComRef<RecordingCallback> callback(new RecordingCallback());
  // A null index list with count 0xFFFFFFFF asks for every item; the third argument is 0 for
  // normal extraction and 1 for test mode.
  ASSERT_EQ(archive_->Extract(nullptr, 0xFFFFFFFF, 0, callback.get()), S_OK);

  // Expected order: one "total", then for each item in index order GetStream, PrepareOperation and
  // SetOperationResult, all with mode 0 and result 0.
  std::vector<std::string> expected = {"total"};
  UINT64 total = 0;
  for (UINT32 i = 0; i < Count(); ++i) {
    expected.push_back("stream " + std::to_string(i) + " 0");
    expected.push_back("prepare 0");
    expected.push_back("result 0");
    std::wstring path = Path(i);
    std::replace(path.begin(), path.end(), L'\\', L'/');
    const std::string want = SourceTree().at(ToUtf8(path)).value_or("");
    EXPECT_EQ(callback->contents[i], want) << ToUtf8(path);
    // Both total and completed must equal the sum of the item sizes, with folders counting 0.
    total += want.size();
  }
  EXPECT_EQ(callback->events, expected);
  EXPECT_EQ(callback->total, total);
  EXPECT_EQ(callback->completed, total);

  // Test mode: no streams asked for, every item still checked.
  ComRef<RecordingCallback> testing_callback(new RecordingCallback());
  // The indices are given out of order, and the expected events show them handled as given: 5
  // before 2.
  const UINT32 some[] = {5, 2};
  ASSERT_EQ(archive_->Extract(some, 2, 1, testing_callback.get()), S_OK);
  // Mode 1 marks test mode: GetStream gives no stream, yet each item still reports result 0 after
  // being checked.
  const std::vector<std::string> tested = {"total",      "stream 5 1", "prepare 1", "result 0",
                                           "stream 2 1", "prepare 1",  "result 0"};
  EXPECT_EQ(testing_callback->events, tested);
}

TEST_F(SevenZipLibraryTest, DamagedItemIsReportedThroughItsResult) {
  ASSERT_EQ(Open("copy_damaged"), S_OK);
  ComRef<RecordingCallback> callback(new RecordingCallback());
  ASSERT_EQ(archive_->Extract(nullptr, 0xFFFFFFFF, 0, callback.get()), S_OK);
  const auto& events = callback->events;
  // The damage comes back as exactly one item result of kOpCrcError, while Extract itself returns
  // S_OK.
  EXPECT_EQ(std::count(events.begin(), events.end(), "result " + std::to_string(kOpCrcError)), 1);
}

TEST_F(SevenZipLibraryTest, EncryptedArchiveAsksForThePassword) {
  ASSERT_EQ(Open("password"), S_OK);
  ComRef<RecordingCallback> refusing(new RecordingCallback());
  refusing->offers_password = true;
  // A refused password ends the whole extraction with E_ABORT, and the password is asked for only
  // once.
  EXPECT_EQ(archive_->Extract(nullptr, 0xFFFFFFFF, 0, refusing.get()), E_ABORT);
  EXPECT_EQ(std::count(refusing->events.begin(), refusing->events.end(), "password"), 1);
  EXPECT_EQ(refusing->events.back(), "password");  // nothing after the refusal

  // A password cannot help (no decryption); without one the items fail alone.
  for (const bool offers : {true, false}) {
    // Whether or not the callback offers the password interface, Extract returns S_OK and at least
    // one item reports kOpUnsupportedMethod.
    ComRef<RecordingCallback> callback(new RecordingCallback());
    callback->offers_password = offers;
    callback->password_result = S_OK;
    EXPECT_EQ(archive_->Extract(nullptr, 0xFFFFFFFF, 0, callback.get()), S_OK);
    const auto& events = callback->events;
    EXPECT_GT(
        std::count(events.begin(), events.end(), "result " + std::to_string(kOpUnsupportedMethod)),
        0);
  }
}

TEST_F(SevenZipLibraryTest, OpenRejectsWhatIsNotAnArchive) {
  // Data that is not a 7z archive, or is cut short, fails to open and leaves the handler with no
  // items.
  EXPECT_NE(Open("not_archive"), S_OK);
  EXPECT_NE(Open("truncated"), S_OK);
  EXPECT_EQ(Count(), 0u);
}

// The launcher's side of the library: the results for a library that is
// missing, lacks the entry, or will not make the handler.
TEST(ExtractArchiveLibraryTest, LibraryProblemsGiveTheirCodes) {
  SKIP_WITHOUT_FIXTURES();
  wchar_t system[MAX_PATH] = {};
  // kernel32.dll is loaded from the system folder and does not export CreateObject, which gives
  // the code for a missing entry.
  GetSystemDirectoryW(system, MAX_PATH);
  const struct {
    std::wstring library;
    int result;
  } cases[] = {
      {ExecutableFolder() + L"no_such_library.dll", kExtractNoLibrary},
      {std::wstring(system) + L"\\kernel32.dll", kExtractNoCreateObject},
      {ExecutableFolder() + L"fake_archive_library.dll", kExtractCreateObjectFailed},
      {ExecutableFolder() + L"7zra.dll", kExtractOk},
  };
  // Each case extracts into its own temporary folder; the last case, the real library, shows the
  // same path succeeds when nothing is wrong.
  for (const auto& c : cases) {
    test::TempDir dir;
    EXPECT_EQ(extract_detail::ExtractArchiveWithLibrary(c.library, dir.Path(), nullptr, nullptr,
                                                        Fixture("lzma")),
              c.result)
        << ToUtf8(c.library);
  }
}

}  // namespace
}  // namespace lumora
