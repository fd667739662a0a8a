/*
 * Draws the screen shown while the UI package downloads. The three PNG images are loaded once into
 * a process-wide UiUpdateScreen. Each paint copies that screen and fills in the downloaded byte
 * count, the configured UI size and the UI version. PaintUiUpdateSurface renders the frame
 * off-screen without touching any window. PaintUiUpdateScreen then pushes that frame to the main
 * window as a layered update, and falls back to a plain copy when the layered update fails.
 */
#include "ui_update_screen_win.h"

#include "launcher_app_win.h"
#include "log.h"
#include "translate.h"
#include "ui_update_progress.h"

namespace lumora {
namespace {

// Allocated once and never freed, so the images live until exit. LoadUiUpdateImages fills it, and
// each paint works on a copy that shares the images through their shared pointers.
UiUpdateScreen& Images() {
  static auto* screen = new UiUpdateScreen;
  return *screen;
}

// Set on the first failed layered update, so the error is logged and the style restored only once;
// later failing paints go straight to the plain copy.
bool error_logged = false;

}  // namespace

void LoadUiUpdateImages(HMODULE module) {
  UiUpdateScreen& screen = Images();
  screen.background = LoadPngResource(module, kUiUpdateBackgroundPng);
  screen.track = LoadPngResource(module, kUiUpdateTrackPng);
  screen.fill = LoadPngResource(module, kUiUpdateFillPng);
}

std::unique_ptr<SkinSurface> PaintUiUpdateSurface(const UiUpdateScreen& screen) {
  auto surface = std::make_unique<SkinSurface>();
  // Returns null when the bitmap cannot be created, and PaintUiUpdateScreen then paints nothing.
  if (!surface->Create(kMainWidth, kMainHeight, nullptr, L"create 32 bitmap failed!")) {
    return nullptr;
  }
  // Without the panel image a blank surface is still returned, so the window is painted over
  // rather than left stale.
  if (!screen.background) return surface;
  std::unique_ptr<Gdiplus::Graphics> graphics = surface->Graphics();
  const int width = screen.background->Width();
  const int height = screen.background->Height();
  // Centres the panel; for example, a 600 x 400 panel on a 980 x 650 surface lands at (190, 125).
  // A panel larger than the surface gets a negative offset and is cut at the edges.
  const int left = (kMainWidth - width) / 2;
  const int top = (kMainHeight - height) / 2;
  graphics->DrawImage(screen.background->Get(), left, top, width, height);
  const int barWidth = width - 40;
  if (screen.track) {
    graphics->DrawImage(screen.track->Get(), left + 20, top + 90, barWidth, screen.track->Height());
  }
  // The fraction is 0 while the total is unknown, so the fill is skipped. With 3 MB of 12 MB and a
  // 600-wide panel, the 560-wide bar is filled to 140 px.
  const float fraction = UiUpdateFraction(screen.downloaded, screen.total);
  if (screen.fill && fraction > 0) {
    graphics->DrawImage(screen.fill->Get(),
                        Gdiplus::RectF(static_cast<float>(left + 20), static_cast<float>(top + 90),
                                       static_cast<float>(barWidth) * fraction,
                                       static_cast<float>(screen.fill->Height())));
  }

  SkinText& text = SkinText::Get();
  const float textTop = static_cast<float>(top + height - 30);
  const std::wstring sizes =
      UiUpdateSizeText(screen.downloaded) + L" / " + UiUpdateSizeText(screen.total);
  Gdiplus::RectF bounds;
  // Measured so that the right end of the sizes text sits 20 px inside the panel's right edge,
  // whatever its length.
  graphics->MeasureString(sizes.c_str(), static_cast<INT>(sizes.size()), &text.Regular12(),
                          Gdiplus::PointF(0, 0), &bounds);
  graphics->DrawString(
      sizes.c_str(), static_cast<INT>(sizes.size()), &text.Regular12(),
      Gdiplus::PointF(static_cast<float>(left + width - 20) - bounds.Width, textTop),
      &text.LightCyan());
  const std::wstring version = Translate(L"最新UI版本:") + screen.version;
  graphics->DrawString(version.c_str(), static_cast<INT>(version.size()), &text.Bold12(),
                       Gdiplus::PointF(static_cast<float>(left + 20), textTop), &text.White());
  return surface;
}

void PaintUiUpdateScreen() {
  LauncherApp& app = App();
  const HWND window = app.main_window;
  if (!window) return;
  // A copy, so the per-paint counts never land in the shared screen; the images are shared, not
  // reloaded.
  UiUpdateScreen screen = Images();
  screen.downloaded = UiPackageBytesDownloaded();
  screen.total = app.settings.ui_size;
  screen.version = app.settings.ui_version;
  std::unique_ptr<SkinSurface> surface = PaintUiUpdateSurface(screen);
  if (!surface) return;
  HDC window_dc = GetDC(window);
  // When the layered update fails, BitBlt copies the surface straight into the window's DC.
  if (!PushLayeredSurface(window, window_dc, *surface)) {
    if (!error_logged) {
      error_logged = true;
      LogError(L"UpdateLayeredWindow error code:" + std::to_wstring(GetLastError()));
      // Gives the window back the extended style it had before it was made layered.
      SetWindowLongW(window, GWL_EXSTYLE, app.ex_style_before_layered);
    }
    BitBlt(window_dc, 0, 0, surface->Width(), surface->Height(), surface->Dc(), 0, 0, SRCCOPY);
  }
  // The DC taken by GetDC is released on both the layered path and the fallback path.
  ReleaseDC(window, window_dc);
}

}  // namespace lumora
