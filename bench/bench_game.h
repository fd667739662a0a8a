// The game the benchmarks publish and fetch: deterministic, 60 % text that
// LZARI shrinks and 40 % incompressible pictures of 1 to 40 KB in 40
// folders, plus a 2 MB executable (2,000 files are about 43.5 MB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_servers.h"

namespace lumora {

struct GameFile {
  std::wstring path;
  std::string bytes;
};

inline std::vector<GameFile> MakeGame(int count) {
  std::vector<GameFile> game;
  uint32_t state = 2210;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  game.push_back({L"bin/client.exe", test::TestContent(2 * 1024 * 1024, 7)});
  for (int i = 1; i < count; ++i) {
    const size_t size = 1024 + next() % (40 * 1024);
    const std::wstring folder = L"data/d" + std::to_wstring(i % 40) + L"/";
    if (next() % 10 < 6) {
      std::string text;
      while (text.size() < size) {
        text += "object " + std::to_string(next() % 500) + " = {x=" + std::to_string(next() % 100) +
                ", y=" + std::to_string(next() % 100) + "}\n";
      }
      text.resize(size);
      game.push_back({folder + L"t" + std::to_wstring(i) + L".txt", std::move(text)});
    } else {
      game.push_back({folder + L"p" + std::to_wstring(i) + L".png", test::TestContent(size, i)});
    }
  }
  return game;
}

}  // namespace lumora
