/*
 * Loads skin images by name after checking that the name stays inside the skin folder, and writes
 * pixel buffers out as PNG through GDI+. WritePngFile finds the PNG encoder by its MIME type,
 * saves to a ".partial" file and renames that file over the target. On any failure it removes the
 * temporary file.
 */
#include "skin_files_win.h"

#include "file_io.h"
#include "log.h"
#include "safe_path.h"
#include "text.h"

namespace lumora {
namespace {

bool PngEncoder(CLSID* clsid) {
  UINT count = 0, bytes = 0;
  // The byte size covers the ImageCodecInfo array plus the strings it points to, so the buffer is
  // sized by bytes, not by count.
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  std::vector<unsigned char> buffer(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<GdiplusImage> LoadSkinImage(const std::wstring& folder, const std::wstring& src) {
  const PathFault fault = CheckRelativePath(src);
  if (src.empty() || fault != PathFault::kNone) {
    LogError(L"皮肤图像名无效,src=" + PrintablePath(src) + L"," +
             FromUtf8(src.empty() ? "empty name" : PathFaultText(fault)));
    return nullptr;
  }
  return LoadImageFile(folder + src);
}

bool WritePngFile(const std::vector<uint32_t>& pixels, int width, int height,
                  const std::wstring& path, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = ToUtf8(path) + ": " + why;
    return false;
  };
  // This check guards the Bitmap below, which reads width × 4 × height bytes straight from the
  // vector.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
    return fail("no picture to write");
  }
  StartGdiplus();
  CLSID png{};
  if (!PngEncoder(&png)) return fail("no PNG encoder in GDI+");
  const std::wstring temporary = path + L".partial";
  Gdiplus::Status status;
  {
    // The stride is width × 4 bytes: one uint32_t per pixel, with no row padding. The const_cast
    // is there only because the constructor takes a non-const pointer.
    Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppPARGB,
                           reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.data())));
    status = bitmap.Save(temporary.c_str(), &png, nullptr);
  }
  if (status != Gdiplus::Ok) {
    RemoveFile(temporary);
    return fail("cannot write the image (GDI+ status " + std::to_string(status) + ")");
  }
  if (!RenameFile(temporary, path)) {
    RemoveFile(temporary);
    return fail("cannot move the image into place");
  }
  return true;
}

}  // namespace lumora
