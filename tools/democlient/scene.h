// The demo client's own top-level window: an animated scene drawn at about
// 30 frames a second with GDI into a back buffer. The launcher may hide it,
// move it and make it a child of one of its own windows at any time; the
// scene only ever asks its window for its current client size.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace lumora::democlient {

constexpr wchar_t kSceneWindowClass[] = L"LumoraDemoClient";
constexpr wchar_t kSceneWindowTitle[] = L"Lumora Demo Client";

// What the scene shows besides its animation.
struct SceneStatus {
  bool connected = false;
  bool hidden_by_launcher = false;
  int launcher_width = 0, launcher_height = 0;  // last "onsize"
  std::wstring last_message;
  int commands_sent = 0;
};

class SceneWindow {
 public:
  struct Callbacks {
    std::function<void()> on_tick;     // every frame, on the window's thread
    std::function<void()> on_wake;     // after Wake() was called
    std::function<void()> on_destroy;  // the window is going away
  };

  SceneWindow() = default;
  ~SceneWindow();
  SceneWindow(const SceneWindow&) = delete;
  SceneWindow& operator=(const SceneWindow&) = delete;

  // Creates the window and shows it with the show state the process was
  // started with (a launcher starts its client hidden).
  bool Create(HINSTANCE instance, int show_command, Callbacks callbacks);
  HWND hwnd() const { return hwnd_; }
  uint64_t frames() const { return frames_; }

  // Any thread: makes the window's thread call on_wake soon.
  void Wake();
  void SetStatus(const SceneStatus& status) { status_ = status; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void OnTimer();
  void OnPaint();
  void OnDestroy();
  void Draw(HDC dc, int width, int height);
  void ReleaseBuffer();

  HWND hwnd_ = nullptr;
  std::atomic<HWND> wake_target_{nullptr};  // read by Wake on other threads
  Callbacks callbacks_;
  SceneStatus status_;
  uint64_t frames_ = 0;
  HDC buffer_dc_ = nullptr;
  HBITMAP buffer_bitmap_ = nullptr;
  HGDIOBJ buffer_old_ = nullptr;
  int buffer_width_ = 0, buffer_height_ = 0;
  HFONT font_ = nullptr;
};

}  // namespace lumora::democlient
