// Skin images from a folder, and surfaces written out as PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus_canvas_win.h"
#include "ui_widgets.h"

namespace lumora {

// The image `src` of the folder `folder` (ending in a separator). A name
// that is empty or would leave the folder is refused with an error log line
// naming it; a missing file logs as LoadImageFile does.
std::shared_ptr<GdiplusImage> LoadSkinImage(const std::wstring& folder, const std::wstring& src);

// Widgets' environment for a skin outside the running launcher (tools,
// tests): images from `folder`, a window of a fixed size.
class FolderSkinEnvironment : public SkinEnvironment {
 public:
  FolderSkinEnvironment(std::wstring folder, int width, int height)
      : folder_(std::move(folder)), width_(width), height_(height) {}
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    return LoadSkinImage(folder_, src);
  }
  int WindowWidth() override { return width_; }
  int WindowHeight() override { return height_; }
  const std::wstring& Folder() const { return folder_; }

 private:
  std::wstring folder_;
  int width_, height_;
};

// Writes `pixels` (top-down BGRA, premultiplied, width x height) as a PNG
// to `path` with the GDI+ encoder: into a temporary file beside it, then
// renamed into place, so a failure never leaves a partial file under
// `path`. False with `error` saying why.
bool WritePngFile(const std::vector<uint32_t>& pixels, int width, int height,
                  const std::wstring& path, std::string* error);

}  // namespace lumora
