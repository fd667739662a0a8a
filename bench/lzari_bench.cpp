// lzari_bench [WORKDIR] [MEGABYTES]: throughput of the LZARI codec.
//
// Builds a mixed input (text-like, binary, repetitive and random sections,
// 10 MB by default), encodes it, then decodes the stream three ways: our
// decoder file to file, our decoder memory to memory, and a plain decoder
// of the same format that reads with fgetc and writes with fputc, bit by
// bit, as the original program does. Every output is checked against the
// input. Prints MB/s (of decoded bytes) and our file decoder's speed-up over
// the plain one; the best of three runs counts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_io.h"
#include "lzari.h"
#include "lzari_encoder.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- The plain decoder: a direct reading of the format, stdio per byte. ----
namespace plain {

// N is the size of the ring buffer of recent output, F the longest match and THRESHOLD the length
// below which no match is coded. Symbols 0 to 255 are literal bytes and each later one is a match
// length, so N_CHAR = 256 - 2 + 60 = 314.
constexpr int N = 4096, F = 60, THRESHOLD = 2, N_CHAR = 256 - THRESHOLD + F;
// The coding interval is 17 bits wide (Q4 = 2^17). MAX_CUM keeps the symbol total under 2^15, so
// range * total stays below 2^32 in the uint32_t arithmetic of DecodeChar.
constexpr uint32_t Q1 = 1u << 15, Q2 = 2 * Q1, Q3 = 3 * Q1, Q4 = 4 * Q1, MAX_CUM = Q1 - 1;

// sym_cum[k] holds the summed frequency of every symbol above k. sym_cum[0] is the total, values
// shrink as the index grows, and symbol s owns the slice [sym_cum[s], sym_cum[s-1]).
struct Decoder {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  unsigned buffer = 0, mask = 0;
  uint32_t low = 0, high = Q4, value = 0;
  int char_to_sym[N_CHAR], sym_to_char[N_CHAR + 1];
  unsigned sym_freq[N_CHAR + 1], sym_cum[N_CHAR + 1], position_cum[N + 1];
  unsigned char text_buf[N];

  // mask starts at 0, so the first call reads a byte. Bits come out most significant first.
  int GetBit() {
    if ((mask >>= 1) == 0) {
      buffer = static_cast<unsigned>(std::fgetc(in));
      mask = 128;
    }
    return (buffer & mask) != 0;
  }

  // Every character starts with frequency 1 as symbol ch + 1, so the total starts at 314. Position
  // weights are 10000 / (i + 200): 49 for i = 1 and 2 for i = 4096, so near positions get wider
  // slices.
  void StartModel() {
    sym_cum[N_CHAR] = 0;
    for (int sym = N_CHAR; sym >= 1; sym--) {
      const int ch = sym - 1;
      char_to_sym[ch] = sym;
      sym_to_char[sym] = ch;
      sym_freq[sym] = 1;
      sym_cum[sym - 1] = sym_cum[sym] + sym_freq[sym];
    }
    sym_freq[0] = 0;
    position_cum[N] = 0;
    for (int i = N; i >= 1; i--) position_cum[i - 1] = position_cum[i] + 10000 / (i + 200);
  }

  // At the cap, every frequency is halved with rounding up, so none reaches 0, and the sums are
  // rebuilt. The symbol then swaps places with the lowest index of equal frequency, which keeps
  // frequencies non-increasing by index, and sym_freq[0] = 0 ends that scan at 1. For example, if
  // symbols 3 to 5 all have frequency 2, updating 5 swaps it with 3, and 3 becomes 3.
  void UpdateModel(int sym) {
    if (sym_cum[0] >= MAX_CUM) {
      unsigned c = 0;
      for (int i = N_CHAR; i > 0; i--) {
        sym_cum[i] = c;
        c += (sym_freq[i] = (sym_freq[i] + 1) >> 1);
      }
      sym_cum[0] = c;
    }
    int i;
    for (i = sym; sym_freq[i] == sym_freq[i - 1]; i--) {
    }
    if (i < sym) {
      const int ch_i = sym_to_char[i], ch_sym = sym_to_char[sym];
      sym_to_char[i] = ch_sym;
      sym_to_char[sym] = ch_i;
      char_to_sym[ch_i] = sym;
      char_to_sym[ch_sym] = i;
    }
    sym_freq[i]++;
    while (--i >= 0) sym_cum[i]++;
  }

  // Returns the smallest symbol with sym_cum[sym] <= x. That is the symbol whose slice holds x,
  // because sym_cum decreases with the index.
  int BinarySearchSym(unsigned x) {
    int i = 1, j = N_CHAR;
    while (i < j) {
      const int k = (i + j) / 2;
      if (sym_cum[k] > x)
        i = k + 1;
      else
        j = k;
    }
    return i;
  }

  // position_cum also decreases. The smallest i with position_cum[i] <= x, minus one, is the
  // position p whose slice is [position_cum[p+1], position_cum[p]).
  int BinarySearchPos(unsigned x) {
    int i = 1, j = N;
    while (i < j) {
      const int k = (i + j) / 2;
      if (position_cum[k] > x)
        i = k + 1;
      else
        j = k;
    }
    return i - 1;
  }

  // Each pass doubles the interval: after dropping Q2 when it lies in the upper half, after
  // dropping Q1 when it lies in the middle quarters, and as it stands when it lies in the lower
  // half (high <= Q2). Each doubling shifts one new bit into value. The loop ends when the
  // interval straddles Q2 and is wider than the middle, which keeps the precision for the next
  // division.
  void Renormalise() {
    for (;;) {
      if (low >= Q2) {
        value -= Q2;
        low -= Q2;
        high -= Q2;
      } else if (low >= Q1 && high <= Q3) {
        value -= Q1;
        low -= Q1;
        high -= Q1;
      } else if (high > Q2) {
        break;
      }
      low += low;
      high += high;
      value = 2 * value + GetBit();
    }
  }

  // The interval is narrowed with the counts as they stood before this symbol. UpdateModel only
  // runs afterwards; updating first would decode every later symbol from a different model.
  int DecodeChar() {
    const uint32_t range = high - low;
    const int sym = BinarySearchSym(((value - low + 1) * sym_cum[0] - 1) / range);
    high = low + range * sym_cum[sym - 1] / sym_cum[0];
    low += range * sym_cum[sym] / sym_cum[0];
    Renormalise();
    const int ch = sym_to_char[sym];
    UpdateModel(sym);
    return ch;
  }

  // Same scaling as DecodeChar, against the fixed position table, so nothing is updated.
  int DecodePosition() {
    const uint32_t range = high - low;
    const int position = BinarySearchPos(((value - low + 1) * position_cum[0] - 1) / range);
    high = low + range * position_cum[position] / position_cum[0];
    low += range * position_cum[position + 1] / position_cum[0];
    Renormalise();
    return position;
  }

  // The header holds the decoded size as a 32-bit little-endian number. A size of 0 ends the
  // decode before any bit is read.
  bool Run() {
    unsigned char header[4];
    if (std::fread(header, 1, 4, in) != 4) return false;
    const uint32_t textsize =
        header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    if (textsize == 0) return true;
    // 17 bits fill value to the width of Q4.
    for (int i = 0; i < 17; i++) value = 2 * value + GetBit();
    StartModel();
    // The ring buffer starts as spaces with writing at N - F, so early matches can refer to those
    // spaces.
    for (int i = 0; i < N - F; i++) text_buf[i] = ' ';
    for (int i = N - F; i < N; i++) text_buf[i] = 0;
    int r = N - F;
    for (uint32_t count = 0; count < textsize;) {
      int c = DecodeChar();
      if (c < 256) {
        std::fputc(c, out);
        text_buf[r++] = static_cast<unsigned char>(c);
        r &= N - 1;
        count++;
      } else {
        // Position p starts the copy p + 1 bytes behind r, and symbol c gives length c - 253. For
        // example, c = 256 with p = 0 repeats the last byte three times: the source may overlap
        // the bytes being written, since each one lands in text_buf before it is read. count <
        // textsize stops a match at the size in the header.
        const int i = (r - DecodePosition() - 1) & (N - 1);
        const int j = c - 255 + THRESHOLD;
        for (int k = 0; k < j && count < textsize; k++) {
          c = text_buf[(i + k) & (N - 1)];
          std::fputc(c, out);
          text_buf[r++] = static_cast<unsigned char>(c);
          r &= N - 1;
          count++;
        }
      }
    }
    return true;
  }
};

// Both files are opened first. out is closed with its result checked, since buffered writes can
// still fail at close.
bool DecodeFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = in && out;
  if (ok) {
    auto* decoder = new Decoder();
    decoder->in = in;
    decoder->out = out;
    ok = decoder->Run();
    delete decoder;
  }
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace plain

// ---- Input ----

struct Random {
  // A 64-bit linear congruential step returning the top 31 bits. A fixed seed gives the same input
  // on every run.
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Sections of 64 KB to 1 MB, cycling through four kinds of content.
std::string MakeInput(size_t size) {
  // Text sections draw these pieces at random, each followed by a space or, one time in seven, a
  // newline.
  static const char* const kWords[] = {"launcher",
                                       "resource",
                                       "version",
                                       "download",
                                       "the",
                                       "of",
                                       "and",
                                       "pack",
                                       "client",
                                       "server",
                                       "update",
                                       "file",
                                       "\xe8\xb5\x84\xe6\xba\x90",
                                       "\xe7\x89\x88\xe6\x9c\xac",
                                       "config.ini",
                                       "data/map/",
                                       ".png",
                                       "0x",
                                       "= ",
                                       "return",
                                       "if (",
                                       "}\n"};
  Random random{12345};
  std::string out;
  out.reserve(size);
  int kind = 0;
  while (out.size() < size) {
    // A section is 64 KiB plus up to 1 MiB, cut to what remains. kind cycles through the four
    // cases.
    const size_t section = std::min<size_t>(size - out.size(), 65536 + random.Next() % (1 << 20));
    const size_t end = out.size() + section;
    switch (kind++ % 4) {
      case 0:  // text-like
        while (out.size() < end) {
          out += kWords[random.Next() % (sizeof kWords / sizeof kWords[0])];
          out += random.Next() % 7 == 0 ? '\n' : ' ';
        }
        break;
      // Each record is 8 bytes: a value under 1000 in host byte order, a byte from 0 to 3 and
      // three zeros.
      case 1:  // binary: small integers, structured records
        while (out.size() < end) {
          const uint32_t v = random.Next() % 1000;
          out.append(reinterpret_cast<const char*>(&v), 4);
          out += static_cast<char>(random.Next() % 4);
          out.append(3, '\0');
        }
        break;
      // A 1500-byte random block is copied over and over, with one byte changed before each copy.
      case 2: {  // repetitive: a block repeated with small edits
        std::string block;
        for (int i = 0; i < 1500; ++i) block += static_cast<char>(random.Next());
        while (out.size() < end) {
          block[random.Next() % block.size()] = static_cast<char>(random.Next());
          out += block;
        }
        break;
      }
      default:  // random
        while (out.size() < end) out += static_cast<char>(random.Next());
        break;
    }
    // Cuts off the part of the last word, record or block that ran past the section's end.
    out.resize(end);
  }
  return out;
}

// Keeps the shortest wall-clock time of `runs` calls.
template <typename F>
double BestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// A failed read yields an empty string, so the comparison with a non-empty input fails.
std::string ReadBack(const std::string& path) {
  std::string data;
  if (!lumora::ReadFileBytes(lumora::FromUtf8(path), data)) data.clear();
  return data;
}

int Fail(const char* what) {
  std::fprintf(stderr, "lzari_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The folder gets a suffix drawn from the clock, so runs that start at different times use
  // different folders.
  const fs::path dir =
      fs::path(argc > 1 ? argv[1] : fs::temp_directory_path()) /
      ("lzari_bench." +
       std::to_string(Random{uint64_t(Clock::now().time_since_epoch().count())}.Next()));
  // Megabytes here are 10^6 bytes, matching the MB/s figures printed below.
  const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10;
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return Fail("cannot create the work folder");
  const std::string packed = (dir / "input.qz").string();
  const std::string ours = (dir / "ours.out").string();
  const std::string baseline = (dir / "plain.out").string();

  const std::string input = MakeInput(megabytes * 1000 * 1000);
  const double mb = static_cast<double>(input.size()) / 1e6;

  std::string stream;
  // Encoding is timed once. A failure leaves stream empty, which is the check that follows.
  const double encode_s = BestSeconds(1, [&] {
    if (lumora::EncodeLzari(input, stream) != lumora::LzariResult::kOk) stream.clear();
  });
  if (stream.empty()) return Fail("encoding failed");
  std::FILE* file = std::fopen(packed.c_str(), "wb");
  if (!file || std::fwrite(stream.data(), 1, stream.size(), file) != stream.size())
    return Fail("cannot write the stream");
  std::fclose(file);

  lumora::LZARI decoder;
  bool ok = true;
  // ok is and-ed across runs, so any failing run fails the check. Each run overwrites ours.out.
  const double file_s = BestSeconds(3, [&] {
    ok &= decoder.DecodeFile(lumora::FromUtf8(packed), lumora::FromUtf8(ours)) ==
          lumora::LzariResult::kOk;
  });
  if (!ok || ReadBack(ours) != input) return Fail("file decode differs from the input");

  std::string decoded;
  const double memory_s =
      BestSeconds(3, [&] { ok &= decoder.Decode(stream, decoded) == lumora::LzariResult::kOk; });
  if (!ok || decoded != input) return Fail("memory decode differs from the input");

  // The plain decoder takes narrow paths and reports only open, header and close failures.
  const double plain_s = BestSeconds(3, [&] { ok &= plain::DecodeFile(packed, baseline); });
  if (!ok || ReadBack(baseline) != input) return Fail("plain decode differs from the input");

  fs::remove_all(dir, error);

  std::printf("input          %10.2f MB, stream %.2f MB (%.1f%%)\n", mb, stream.size() / 1e6,
              100.0 * static_cast<double>(stream.size()) / static_cast<double>(input.size()));
  std::printf("encode         %10.2f MB/s\n", mb / encode_s);
  std::printf("decode file    %10.2f MB/s\n", mb / file_s);
  std::printf("decode memory  %10.2f MB/s\n", mb / memory_s);
  std::printf("plain fgetc    %10.2f MB/s\n", mb / plain_s);
  // Plain time over our file time: above 1 means our decoder is faster.
  std::printf("speed-up       %10.2fx (decode file / plain)\n", plain_s / file_s);
  return 0;
}
