// lumora-tool lzari encode|decode IN OUT: makes the LZARI streams that the
// launcher unpacks (".qz" resources), or unpacks one the way the launcher
// does. Streams are byte-identical to Okumura's LZARI.C.
#include <cstdio>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "lzari.h"
#include "lzari_encoder.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: lumora-tool lzari encode IN OUT   compress IN into the LZARI stream OUT\n"
               "       lumora-tool lzari decode IN OUT   expand the LZARI stream IN into OUT\n");
  return 2;
}

// The file a failure is about, for the error line.
const std::string& Culprit(LzariResult result, const Args& args) {
  const bool about_output =
      result == LzariResult::kOpenOutputFailed || result == LzariResult::kWriteFailed;
  return about_output ? args[2] : args[1];
}

}  // namespace

int RunLzari(const Args& args) {
  if (args.size() != 3 || (args[0] != "encode" && args[0] != "decode")) return Usage();
  const bool encode = args[0] == "encode";
  if (args[1] == args[2]) return Fail("lzari: input and output must be different files");
  const std::wstring in = WideArg(args[1]);
  const std::wstring out = WideArg(args[2]);

  LzariResult result;
  if (encode) {
    result = EncodeLzariFile(in, out);
  } else {
    LZARI decoder;
    result = decoder.DecodeFile(in, out);
  }
  if (result != LzariResult::kOk) {
    return Fail("lzari " + args[0] + ": " + Culprit(result, args) + ": " + LzariResultText(result));
  }
  const int64_t in_size = FileSize(in);
  const int64_t out_size = FileSize(out);
  PrintText((encode ? "encoded " : "decoded ") + args[1] + " (" + std::to_string(in_size) +
            " bytes) -> " + args[2] + " (" + std::to_string(out_size) + " bytes)\n");
  return 0;
}

}  // namespace lumora::tool
