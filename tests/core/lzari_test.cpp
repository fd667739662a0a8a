/*
 * Checks the LZARI codec from both ends. EncodeLzari and LZARI::Decode must reproduce byte-exact
 * reference streams, round-trip many kinds of input, and report a distinct LzariResult for short
 * headers, oversized lengths and truncated bodies, leaving the output string empty in each failure
 * case checked. Every stream starts with the input length as four little-endian bytes, which
 * Header rebuilds so tests can forge streams. Inputs come from deterministic generators driven by
 * one linear congruential step, so the pinned sizes and hashes stay reproducible. The file tests
 * run DecodeFile and EncodeLzariFile in a temporary directory, covering output creation, write
 * failures, the caller's size limit and waiting on the shared engine lock.
 */
#include "lzari.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine_lock.h"
#include "file_io.h"
#include "lzari_encoder.h"
#include "test_support.h"

namespace lumora {
namespace {

// Turns each pair of hex digits into one byte. The loop stops when fewer than two characters
// remain, so an odd trailing digit is dropped: "b04" yields the single byte 0xb0.
std::string FromHex(const char* hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
  }
  return out;
}

// 64-bit FNV-1a: it starts from the standard offset basis, then xors in each byte and multiplies
// by the FNV prime. It pins long encoded streams by hash so they need not be stored.
uint64_t Fnv1a(const std::string& data) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : data) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Advances state in place with the C rand() linear congruential step and returns the upper 16
// bits, so results lie in 0..65535. Callers that mask with 0xFF take the low byte of that. A given
// seed always yields the same sequence, which the pinned sizes and hashes depend on.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

// Text-like bytes: words (one of them Chinese UTF-8), stray binary bytes and
// line breaks. The reference vectors below were computed for exactly this
// generator, so keep it as it is.
std::string Generated(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"lumora",   "launcher", "resource",
                                       "the",      "of",       "pack",
                                       "download", "version",  "\xe8\xb5\x84\xe6\xba\x90"};
  uint32_t state = seed;
  std::string out;
  while (out.size() < size) {
    // Draws 0..7: values 0-4 append a word and a space, 5-6 append one arbitrary byte, and 7
    // appends a newline.
    const uint32_t kind = NextRandom(state) % 8;
    if (kind < 5) {
      // % 9 matches the nine entries of kWords.
      out += kWords[NextRandom(state) % 9];
      out += ' ';
    } else if (kind < 7) {
      out += static_cast<char>(NextRandom(state) & 0xFF);
    } else {
      out += '\n';
    }
  }
  // The last word may overshoot size; trimming cuts it at exactly size bytes, even inside a
  // multi-byte word.
  out.resize(size);
  return out;
}

// The seed is taken by value and advanced once per byte, so the caller's variable is left as it
// was.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(NextRandom(seed) & 0xFF);
  return out;
}

std::string Repeat(const std::string& block, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += block;
  return out;
}

// EXPECT_EQ is non-fatal: a failed encode marks the test failed, but the stream is still returned
// so the later checks also report.
std::string Encoded(const std::string& input) {
  std::string stream;
  EXPECT_EQ(EncodeLzari(input, stream), LzariResult::kOk);
  return stream;
}

// A fresh decoder per call keeps each decode independent of earlier ones; reuse of one decoder is
// tested separately.
std::string Decoded(const std::string& stream) {
  LZARI decoder;
  std::string output;
  EXPECT_EQ(decoder.Decode(stream, output), LzariResult::kOk);
  return output;
}

// Builds the four-byte length header in little-endian order; 5000 = 0x1388 gives bytes 0x88 0x13
// 0x00 0x00. static_cast<char> keeps only the low 8 bits of each shift.
std::string Header(uint32_t length) {
  std::string header(4, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(length >> (8 * i));
  return header;
}

// Streams written by a separate transcription of Okumura's LZARI.C (and
// checked against a C build of it): our encoder must produce them and our
// decoder must read them.
struct ReferenceVector {
  const char* name;
  std::string input;
  // Expected encoded stream, header included, written as hex for FromHex.
  const char* stream_hex;
};

TEST(Lzari, MatchesReferenceStreams) {
  const ReferenceVector vectors[] = {
      {"one byte", "a", "01000000b040"},
      {"text, literals only", "Hello, world!\n", "0e000000c508972974f896d78bce47a2a445c0"},
      // One match of 10 taken from the initial spaces of the dictionary.
      {"spaces from the initial dictionary", std::string(10, ' '), "0a0000002993c0"},
      // Three literals, then one match of 21 at distance 3 overlapping itself.
      {"overlapping match", Repeat("abc", 8), "18000000b0a8c1dad8f0"},
      {"binary", std::string("\x00\xff\x80\x7f", 4), "04000000ff55df0b80"},
      {"literals and matches", "TOBEORNOTTOBEORTOBEORNOT#",
       "19000000bb4ec64b441c2b75fb33e0da1951c0"},
  };
  for (const auto& vector : vectors) {
    SCOPED_TRACE(vector.name);
    const std::string stream = FromHex(vector.stream_hex);
    // The encoder must match the reference byte for byte, not merely decode back; then the decoder
    // must read the reference stream.
    EXPECT_EQ(Encoded(vector.input), stream);
    EXPECT_EQ(Decoded(stream), vector.input);
  }
}

// Long enough for the ring to wrap many times, tree nodes to be replaced and
// the symbol frequencies to be halved once.
TEST(Lzari, MatchesReferenceOnLongerInputs) {
  struct Case {
    size_t size;
    uint32_t seed;
    size_t stream_size;
    // Fnv1a of the whole stream. Together with stream_size it pins the encoder's exact output.
    uint64_t stream_hash;
  };
  const Case cases[] = {
      {5000, 7, 1295, 0x54f7cc1cdaef0315ull},
      {100000, 1, 23842, 0x74537197264c1c26ull},
      {300000, 1, 70659, 0xae80dfc754a6dec4ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string input = Generated(c.size, c.seed);
    const std::string stream = Encoded(input);
    EXPECT_EQ(stream.size(), c.stream_size);
    EXPECT_EQ(Fnv1a(stream), c.stream_hash);
    // EXPECT_TRUE on == keeps a failure from printing both strings, which can reach 300000 bytes.
    EXPECT_TRUE(Decoded(stream) == input);
  }
}

TEST(Lzari, RoundTrips) {
  // Built once so that both cases repeating it use identical bytes.
  const std::string random_block = RandomBytes(3000, 11);
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "\x7f"},
      {"all the same byte", std::string(70000, '\0')},
      {"spaces only", std::string(5000, ' ')},
      {"text", Generated(50000, 3)},
      {"random", RandomBytes(20000, 5)},
      // Every match reaches 3000 bytes back, across the ring's end.
      {"block repeated past the ring size", Repeat(random_block, 6)},
      {"repeats farther than the dictionary", Repeat(RandomBytes(5000, 13), 3)},
      {"short runs", Repeat("aab", 700) + Repeat("z", 61) + Repeat("0123456789", 9)},
      {"mix", Generated(8000, 4) + RandomBytes(6000, 6) + std::string(9000, 'x') +
                  Repeat(random_block, 2) + Generated(3000, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = Encoded(c.input);
    // Every stream, including the one for empty input, carries the four-byte length header.
    ASSERT_GE(stream.size(), 4u);
    // The header must hold the input length exactly, for example 70000 for the run of NUL bytes.
    EXPECT_EQ(stream.substr(0, 4), Header(static_cast<uint32_t>(c.input.size())));
    EXPECT_TRUE(Decoded(stream) == c.input);
  }
}

TEST(Lzari, ZeroLengthStreamIsEmptyAndReadsNothingMore) {
  // Empty input encodes to the header alone, with no body bytes.
  EXPECT_EQ(Encoded(""), Header(0));
  EXPECT_EQ(Decoded(Header(0)), "");
  // Once the header says zero, the bytes after it are ignored and the result is still kOk.
  EXPECT_EQ(Decoded(Header(0) + "trailing garbage"), "");
}

TEST(Lzari, InputShorterThanHeaderIsAnError) {
  // Zero, one and three bytes: each is too short for the four-byte length.
  for (const std::string& input :
       {std::string(), std::string("\x05"), std::string("\x05\x00\x00", 3)}) {
    LZARI decoder;
    // Pre-filled so the check proves a failed decode clears output instead of leaving it as it
    // was.
    std::string output = "stale";
    EXPECT_EQ(decoder.Decode(input, output), LzariResult::kShortHeader);
    EXPECT_EQ(output, "");
  }
}

TEST(Lzari, LengthAboveTheCallersLimitIsRefused) {
  LZARI decoder;
  std::string output = "stale";
  // The limit check comes before truncation is detected: a 4 GiB claim with a one-byte body fails
  // as kTooLarge, not kTruncated.
  EXPECT_EQ(decoder.Decode(Header(0xFFFFFFFFu) + "x", output, 1 << 20), LzariResult::kTooLarge);
  EXPECT_EQ(output, "");
  const std::string stream = Encoded("abcdef");
  // The limit is inclusive, so a length of exactly 6 under a limit of 6 decodes. The same decoder
  // is also reused after the refusal.
  EXPECT_EQ(decoder.Decode(stream, output, 6), LzariResult::kOk);
  EXPECT_EQ(output, "abcdef");
}

// Past the end of the input every bit reads as 1, as in the original; a
// stream that runs out well before its length is complete fails instead of
// inventing the rest from those bits.
TEST(Lzari, StreamCutShortFails) {
  const std::string good = Encoded(Generated(20000, 9));
  // Each stream ends well before its header length is reached. They include forged headers over
  // too few or random bytes, prefixes of a good stream, and the good body under a header claiming
  // 50000 when it encodes 20000.
  std::vector<std::string> streams = {
      Header(64) + FromHex("123456789a"),
      Header(1000),
      Header(100000) + RandomBytes(3000, 21),
      Header(0xFFFFFFFFu) + RandomBytes(6, 3),  // 10 bytes claiming 4 GiB
      good.substr(0, 5),
      good.substr(0, good.size() / 2),
      good.substr(0, good.size() - 8),
      Header(50000) + good.substr(4),  // claims more than it holds
  };
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    streams.push_back(Header(NextRandom(seed) * 4) + RandomBytes(NextRandom(seed) % 64, seed));
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    LZARI decoder;
    std::string output = "stale";
    // Every stream must fail as kTruncated and leave output empty.
    EXPECT_EQ(decoder.Decode(streams[i], output), LzariResult::kTruncated);
    EXPECT_EQ(output, "");
  }
}

// A stream that holds enough bits but wrong ones cannot be told from a good
// one: it decodes to exactly T bytes, wherever its matches point.
TEST(Lzari, CorruptCompleteStreamsYieldExactlyTheHeaderLength) {
  // The same 20000-byte text as above. Header 7 on its body makes decoding stop partway into the
  // data.
  const std::string good = Encoded(Generated(20000, 9));
  std::vector<std::string> streams = {
      Header(7) + good.substr(4),  // claims less: stops inside a match
  };
  std::string flipped = good;
  // Inverts every 97th byte from offset 4 on, leaving the header, and so the expected length,
  // intact.
  for (size_t i = 4; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(~flipped[i]);
  streams.push_back(flipped);
  std::string inverted = good;
  // Inverts every body byte, giving a stream of the same length made of entirely different bits.
  for (size_t i = 4; i < inverted.size(); ++i) inverted[i] = static_cast<char>(~inverted[i]);
  streams.push_back(inverted);

  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& stream = streams[i];
    // Reads the header back little-endian. The top byte is widened to uint32_t before << 24
    // because a uint8_t promotes to int, and shifting a byte of 0x80 or more into bit 31 of an int
    // would overflow.
    const uint32_t expected = static_cast<uint8_t>(stream[0]) |
                              static_cast<uint8_t>(stream[1]) << 8 |
                              static_cast<uint8_t>(stream[2]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(stream[3])) << 24;
    // Only the length is checked, since the content of a corrupt stream is whatever its bits
    // decode to.
    EXPECT_EQ(Decoded(stream).size(), expected);
  }
}

// The end of a whole stream is not "cut short": the decoder's look-ahead
// runs past the last byte of every complete stream, by up to 15 bits.
TEST(Lzari, WholeStreamsOfEveryLengthDecode) {
  // Random bytes of sizes 1..300 and text of 7..2100 bytes, each seeded by its size, give many
  // different stream endings.
  for (size_t size = 1; size <= 300; ++size) {
    SCOPED_TRACE(size);
    const std::string input = RandomBytes(size, static_cast<uint32_t>(size));
    EXPECT_TRUE(Decoded(Encoded(input)) == input);
    const std::string text = Generated(size * 7, static_cast<uint32_t>(size));
    EXPECT_TRUE(Decoded(Encoded(text)) == text);
  }
}

// One decoder and one output string across three decodes. The 1-byte result right after 7000 bytes
// only matches if Decode replaces output and starts each call from a clean state.
TEST(Lzari, DecoderObjectIsReusable) {
  LZARI decoder;
  std::string output;
  for (const std::string& input : {Generated(7000, 1), std::string("x"), Generated(7000, 2)}) {
    ASSERT_EQ(decoder.Decode(Encoded(input), output), LzariResult::kOk);
    EXPECT_TRUE(output == input);
  }
}

class LzariFile : public ::testing::Test {
 protected:
  // A fresh temporary directory per test; dir_ / L"name" gives a wide path inside it.
  test::TempDir dir_;
};

TEST_F(LzariFile, DecodeWritesTheFile) {
  const std::string input = Generated(150000, 2);  // more than one I/O chunk each way
  // Non-ASCII names check that wide paths reach the file system and can be read back.
  const std::wstring packed = dir_ / L"\u8D44\u6E90.txt.qz";
  const std::wstring unpacked = dir_ / L"\u8D44\u6E90.txt.ztemp";
  test::WriteAll(packed, Encoded(input));
  // The output file already exists with other content; decoding must overwrite it so that the
  // read-back equals input exactly.
  test::WriteAll(unpacked, "old content to be replaced entirely");
  LZARI decoder;
  ASSERT_EQ(decoder.DecodeFile(packed, unpacked), LzariResult::kOk);
  EXPECT_TRUE(test::ReadAll(unpacked) == input);
}

TEST_F(LzariFile, DecodeOfZeroLengthStreamWritesEmptyFile) {
  const std::wstring packed = dir_ / L"empty.qz";
  const std::wstring unpacked = dir_ / L"empty.ztemp";
  test::WriteAll(packed, Header(0));
  LZARI decoder;
  ASSERT_EQ(decoder.DecodeFile(packed, unpacked), LzariResult::kOk);
  // A zero-length stream must still create the output file, with size 0.
  EXPECT_TRUE(FileExists(unpacked));
  EXPECT_EQ(FileSize(unpacked), 0);
}

TEST_F(LzariFile, DecodeFailuresLeaveNoOutput) {
  const std::wstring unpacked = dir_ / L"out.ztemp";
  const std::wstring short_stream = dir_ / L"short.qz";
  test::WriteAll(short_stream, "\x01\x02");
  LZARI decoder;
  // A missing input and a two-byte stream both fail before the output is created, as the
  // FileExists check below confirms.
  EXPECT_EQ(decoder.DecodeFile(dir_ / L"missing.qz", unpacked), LzariResult::kOpenInputFailed);
  EXPECT_EQ(decoder.DecodeFile(short_stream, unpacked), LzariResult::kShortHeader);
  EXPECT_FALSE(FileExists(unpacked));

  const std::wstring good = dir_ / L"good.qz";
  test::WriteAll(good, Encoded("abc"));
  // A parent folder that does not exist makes opening the output fail.
  EXPECT_EQ(decoder.DecodeFile(good, dir_ / L"no such folder\\out.ztemp"),
            LzariResult::kOpenOutputFailed);
}

// 10 bytes claiming 4 GiB used to write 4 GiB and report success.
TEST_F(LzariFile, CutStreamFailsWithinOneChunk) {
  const std::wstring packed = dir_ / L"cut.qz";
  const std::wstring unpacked = dir_ / L"cut.ztemp";
  test::WriteAll(packed, Header(0xFFFFFFFFu) + RandomBytes(6, 3));
  LZARI decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, unpacked), LzariResult::kTruncated);
  // A 4 GiB header over six random bytes must be caught within the first 64 KiB of output.
  EXPECT_LE(FileSize(unpacked), 64 * 1024);
}

TEST_F(LzariFile, LengthAboveTheCallersLimitIsRefusedBeforeWriting) {
  const std::wstring packed = dir_ / L"big.qz";
  const std::wstring unpacked = dir_ / L"big.ztemp";
  test::WriteAll(packed, Encoded(Generated(5000, 2)));
  LZARI decoder;
  // A limit one below the 5000-byte header length is refused before the output file is created; a
  // limit equal to it succeeds.
  EXPECT_EQ(decoder.DecodeFile(packed, unpacked, 4999), LzariResult::kTooLarge);
  EXPECT_FALSE(FileExists(unpacked));
  EXPECT_EQ(decoder.DecodeFile(packed, unpacked, 5000), LzariResult::kOk);
}

#ifdef __linux__
TEST_F(LzariFile, DecodeReportsAFullDisk) {
  const std::wstring packed = dir_ / L"big.qz";
  test::WriteAll(packed, Encoded(Generated(100000, 3)));
  LZARI decoder;
  // On Linux every write to /dev/full fails with ENOSPC, so 100000 bytes of output must surface as
  // kWriteFailed.
  EXPECT_EQ(decoder.DecodeFile(packed, L"/dev/full"), LzariResult::kWriteFailed);
}
#endif

TEST_F(LzariFile, DecodeWaitsForTheEngineLock) {
  const std::wstring packed = dir_ / L"a.qz";
  test::WriteAll(packed, Encoded("locked"));
  std::atomic<bool> done{false};
  // Starts as a non-ok value, so kOk below proves the worker actually stored its result.
  LzariResult result = LzariResult::kOpenInputFailed;
  std::thread worker;
  {
    // While this guard holds the engine lock, the worker's DecodeFile must wait.
    EngineLockGuard hold(EngineLock());
    worker = std::thread([&] {
      LZARI decoder;
      result = decoder.DecodeFile(packed, dir_ / L"a.ztemp");
      done = true;
    });
    // After 50 ms the worker must still be blocked. Releasing the guard at the closing brace lets
    // it run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
  }
  // join orders the worker's write of result before the reads below, which is why result needs no
  // atomic.
  worker.join();
  EXPECT_EQ(result, LzariResult::kOk);
  EXPECT_EQ(test::ReadAll(dir_ / L"a.ztemp"), "locked");
}

TEST_F(LzariFile, EncodeFileMatchesEncodeInMemory) {
  // Empty input, one byte and 150000 bytes each go through the same two paths, which are
  // overwritten every round.
  for (const std::string& input : {std::string(), std::string("a"), Generated(150000, 5)}) {
    const std::wstring plain = dir_ / L"\u6D4B\u8BD5.bin";
    const std::wstring packed = dir_ / L"\u6D4B\u8BD5.bin.qz";
    test::WriteAll(plain, input);
    ASSERT_EQ(EncodeLzariFile(plain, packed), LzariResult::kOk);
    // Encoding from a file must give exactly the bytes of the in-memory encoder.
    EXPECT_TRUE(test::ReadAll(packed) == Encoded(input));
  }
}

TEST_F(LzariFile, EncodeFailures) {
  const std::wstring plain = dir_ / L"plain.bin";
  test::WriteAll(plain, "data");
  EXPECT_EQ(EncodeLzariFile(dir_ / L"missing.bin", dir_ / L"out.qz"),
            LzariResult::kOpenInputFailed);
  // A missing input must not leave an output file behind.
  EXPECT_FALSE(FileExists(dir_ / L"out.qz"));
  EXPECT_EQ(EncodeLzariFile(plain, dir_ / L"no such folder\\out.qz"),
            LzariResult::kOpenOutputFailed);
}

}  // namespace
}  // namespace lumora
