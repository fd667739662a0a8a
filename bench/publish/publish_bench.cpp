// The publisher on the benchmark game (2,000 files, about 43.5 MB, one
// first pack of everything), wall time side by side in one run:
//   full, 1 worker     every object encoded on one thread;
//   full, N workers    the same with one worker per core (N = cores);
//   republish          version 2 with 1 % of the files changed, into the
//                      same content folder, reusing version 1 (--previous).
// Prints each time and the two ratios the publisher is judged by.
//
//   publish_bench [--files N] [--no-packs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_game.h"
#include "file_io.h"
#include "publisher.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

double Publish(publish::PublishOptions options, publish::PublishSummary* summary) {
  *summary = publish::PublishSummary{};
  std::string error;
  const auto start = Clock::now();
  if (publish::Publish(options, nullptr, summary, &error) != publish::PublishResult::kOk) {
    std::fprintf(stderr, "publish failed: %s\n", error.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Main(int argc, char** argv) {
  int files = 2000;
  bool packs = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--files") && i + 1 < argc) {
      files = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--no-packs")) {
      packs = false;
    } else {
      std::fprintf(stderr, "usage: publish_bench [--files N] [--no-packs]\n");
      return 2;
    }
  }
  const std::vector<GameFile> game = MakeGame(files);
  test::TempDir gameDir, inputs, outOne, outAll;
  int64_t bytes = 0;
  for (const GameFile& file : game) {
    CreateDirectories(DirectoryPart(gameDir.Path() + file.path));
    test::WriteAll(gameDir.Path() + file.path, file.bytes);
    bytes += static_cast<int64_t>(file.bytes.size());
  }
  test::WriteAll(inputs.Path() + L"packs.txt", "base first **\n");
  test::WriteAll(inputs.Path() + L"needfirst.txt", "**\n");
  publish::PublishOptions options;
  options.version = "1";
  options.gameDir = ToUtf8(gameDir.Path());
  if (packs) options.packsFile = ToUtf8(inputs.Path() + L"packs.txt");
  options.needFirstFile = ToUtf8(inputs.Path() + L"needfirst.txt");
  options.fixedTime = 1700000000;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("game: %d files, %.1f MB%s; %u cores\n", files, bytes / 1e6,
              packs ? ", one first pack" : ", no packs", cores);

  publish::PublishSummary summary;
  options.outDir = ToUtf8(outOne.Path());
  options.workers = 1;
  const double one = Publish(options, &summary);
  std::printf("full, 1 worker     %7.2f s  (%d objects written)\n", one, summary.objectsWritten);
  options.outDir = ToUtf8(outAll.Path());
  options.workers = 0;
  const double all = Publish(options, &summary);
  std::printf("full, %u workers    %7.2f s\n", cores, all);

  // 1 % of the files change: every hundredth gets a line more.
  int changed = 0;
  for (size_t i = 0; i < game.size(); i += 100, ++changed) {
    test::WriteAll(gameDir.Path() + game[i].path, game[i].bytes + "changed\n");
  }
  options.version = "2";
  options.previous = ToUtf8(outAll.Path());
  const double again = Publish(options, &summary);
  std::printf("republish, %d changed  %7.2f s  (%d objects written, %d reused)\n", changed, again,
              summary.objectsWritten, summary.objectsReused);
  std::printf("\nspeed-up on %u cores: %.2fx (full, 1 worker / full, %u workers)\n", cores,
              one / all, cores);
  std::printf("republish / full:     %.1f %%\n", 100.0 * again / all);
  return 0;
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) { return lumora::Main(argc, argv); }
