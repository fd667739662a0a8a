// lumora-tool skin render FILE [--frame NAME] [--size WxH] OUT.png: the
// skin's folder stands in for the UI resource folder; the frame is painted
// offscreen by the launcher's painter (static layer, overlay, border strips)
// and written as a PNG. Images the frame names but the folder lacks are
// reported and left out, as the launcher leaves them out.
#include <cstdio>
#include <set>
#include <string>

#include "cmd_skin_render.h"
#include "file_io.h"
#include "frame_painter_win.h"
#include "skin_files_win.h"
#include "skin_loader.h"
#include "text.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: lumora-tool %s\n", kSkinRenderUsage);
  return 2;
}

// "WxH" with both sides 1 to 10000.
bool ParseSize(const std::string& text, int* width, int* height) {
  unsigned w = 0, h = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &extra) != 2) return false;
  if (w == 0 || h == 0 || w > 10000 || h > 10000) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

class RenderEnvironment : public FolderSkinEnvironment {
 public:
  using FolderSkinEnvironment::FolderSkinEnvironment;
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    auto image = FolderSkinEnvironment::LoadImage(src);
    if (!image && !src.empty() && reported_.insert(src).second) {
      const bool exists = FileExists(Folder() + src);
      std::fprintf(stderr, "lumora-tool: warning: image '%s' %s; drawn without it\n",
                   ToUtf8(src).c_str(),
                   exists ? "cannot be read as an image" : "is missing or not a plain name");
    }
    return image;
  }

 private:
  std::set<std::wstring> reported_;
};

}  // namespace

int RunSkinRender(const Args& args) {
  std::string file, out, frameName = "normal";
  int width = 980, height = 650;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frame" && i + 1 < args.size()) {
      frameName = args[++i];
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      if (!ParseSize(args[++i], &width, &height)) {
        return Fail("--size '" + args[i] + "': expected WxH, each 1 to 10000");
      }
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage();
    } else if (file.empty()) {
      file = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return Usage();
    }
  }
  if (file.empty() || out.empty()) return Usage();

  const std::wstring path = WideArg(file);
  std::string xml;
  if (!FileExists(path) || !ReadFileBytes(path, xml)) {
    return Fail(file + ": cannot read the skin layout file");
  }
  RenderEnvironment environment(DirectoryPart(path), width, height);
  std::string error;
  auto frames = ParseSkin(xml, environment, &error);
  if (!error.empty()) return Fail(file + ": not a skin layout file: " + error);
  UIFrame* frame = nullptr;
  std::string names;
  for (const auto& candidate : frames) {
    const std::string name = ToUtf8(candidate->name);
    if (!frame && name == frameName) frame = candidate.get();  // the first of a name wins
    names += (names.empty() ? "" : ", ") + name;
  }
  if (!frame) {
    return Fail(file + ": no frame '" + frameName +
                "' (frames: " + (names.empty() ? "none" : names) + ")");
  }
  const std::vector<uint32_t> pixels = RenderFrameOffscreen(*frame, width, height, L"");
  if (pixels.empty()) return Fail("cannot paint frame '" + frameName + "' at this size");
  if (!WritePngFile(pixels, width, height, WideArg(out), &error)) return Fail(error);
  PrintText("frame " + frameName + " " + std::to_string(width) + "x" + std::to_string(height) +
            " -> " + out + "\n");
  return 0;
}

}  // namespace lumora::tool
