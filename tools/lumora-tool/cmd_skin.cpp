// lumora-tool skin: what the launcher makes of a skin layout file, for the
// people who draw skins. Every frame (or one) with its settings, every
// widget with where it lands on a window of the given size, then warnings
// about what the launcher would silently ignore or replace.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "skin_check.h"
#include "skin_loader.h"
#include "skin_rules.h"
#include "text.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// Holds only the two dimensions an image reports; the report needs sizes, never pixels.
class ImageSize : public SkinImage {
 public:
  ImageSize(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 private:
  int width_, height_;
};

// The skin's folder stands in for the UI resource folder; the window has
// the size asked for.
class ToolEnvironment : public SkinEnvironment {
 public:
  // folder_ should end in a separator, because PathOf joins it to src by plain concatenation;
  // RunReport adds that separator.
  ToolEnvironment(std::wstring folder, int width, int height)
      : folder_(std::move(folder)), width_(width), height_(height) {}

  // Backslashes become forward slashes, so folder "skins/a/" with src "img\bg.png" gives
  // "skins/a/img/bg.png".
  std::wstring PathOf(const std::wstring& src) const {
    std::wstring path = folder_ + src;
    for (wchar_t& c : path) {
      if (c == L'\\') c = L'/';
    }
    return path;
  }

  // Missing: null. A PNG reports its size from its header; other files 0 x 0.
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    if (src.empty() || !FileExists(PathOf(src))) return nullptr;
    FilePtr file = OpenFile(PathOf(src), "rb");
    unsigned char header[24] = {};
    // A file shorter than 24 bytes, or one without the PNG signature, still counts as present. It
    // becomes a 0 x 0 image, so it is listed by name without a size rather than as missing.
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header ||
        std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0) {
      return std::make_shared<ImageSize>(0, 0);
    }
    // Reads a big-endian 32-bit value. In a PNG the IHDR width sits at offset 16 and the height at
    // 20, and the top bit is masked off so the int stays non-negative.
    const auto big = [&header](int at) {
      return static_cast<int>((uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
                               uint32_t{header[at + 2]} << 8 | header[at + 3]) &
                              0x7FFFFFFFu);
    };
    return std::make_shared<ImageSize>(big(16), big(20));
  }
  int WindowWidth() override { return width_; }
  int WindowHeight() override { return height_; }

 private:
  std::wstring folder_;
  int width_, height_;
};

// Values 0 to 5 map to the words in order; any other value prints as TopLeft.
const char* PosTypeWord(int posType) {
  static const char* kWords[] = {"TopLeft",    "TopRight", "BottomRight",
                                 "BottomLeft", "Bottom",   "Center"};
  return posType >= 0 && posType < 6 ? kWords[posType] : "TopLeft";
}

// Returns null for any value other than the three named pivots, and Line then prints no pivot at
// all.
const char* PivotWord(int pivot) {
  switch (pivot) {
    case kPivotBottom:
      return "Bottom";
    case kPivotRight:
      return "Right";
    case kPivotCenter:
      return "Center";
    default:
      return nullptr;
  }
}

// Gives one of three shapes: "(none)" when no source is named, "NAME (missing)" when the load
// returned null, and "NAME WxH" when a width is known. A 0 x 0 image prints just its name.
std::string Image(const std::wstring& src, const std::shared_ptr<SkinImage>& image) {
  if (src.empty()) return "(none)";
  std::string text = ToUtf8(src);
  if (!image) return text + " (missing)";
  if (image->Width() > 0) {
    text += " " + std::to_string(image->Width()) + "x" + std::to_string(image->Height());
  }
  return text;
}

// Each non-empty result starts with two spaces, so it can be appended straight onto a line.
std::string FitWord(int fitmode) {
  return fitmode == kFitScale ? "  fitmode scale" : fitmode == kFitWidth ? "  fitmode width" : "";
}

// One widget line: kind, name, where it lands, how it is anchored, then
// what the kind adds.
std::string Line(const char* indent, const char* kind, const UIWidget& widget,
                 const std::string& details) {
  // The columns are fixed: kind padded to 11, name to 14 and resolved position to 11. snprintf
  // cuts the head off at 159 characters.
  char head[160];
  // resolved is where the widget lands on a window of the given size. The anchor word and the raw
  // position that follow are as the layout wrote them.
  const std::string at =
      std::to_string(widget.resolved.x) + "," + std::to_string(widget.resolved.y);
  std::snprintf(head, sizeof head, "%s%-11s %-14s at %-11s", indent, kind,
                ToUtf8(widget.name).c_str(), at.c_str());
  std::string line = head;
  line += std::string(PosTypeWord(widget.posType)) + " " + std::to_string(widget.position.x) + "," +
          std::to_string(widget.position.y);
  if (const char* pivot = PivotWord(widget.pivot)) line += "  pivot " + std::string(pivot);
  if (!widget.visible) line += "  hidden";
  return line + details + "\n";
}

std::string Sprite(const char* indent, const char* kind, const UISprite& sprite) {
  std::string details = FitWord(sprite.fitmode);
  // Only a factor other than 1 is shown; %g prints 0.5 as "0.5" and 2 as "2".
  if (sprite.forceScaleWidth != 1.0f) {
    char factor[32];
    std::snprintf(factor, sizeof factor, "  forceScaleWidth %g", sprite.forceScaleWidth);
    details += factor;
  }
  return Line(indent, kind, sprite, details + "  " + Image(sprite.src, sprite.image));
}

std::string Widget(UIWidget& widget) {
  // The casts run in this order and the first one that succeeds picks the kind, so each widget
  // gets exactly one head line; a progress bar adds lines for its parts. Anything unmatched prints
  // as a plain widget.
  if (auto* background = dynamic_cast<UIBackground*>(&widget)) {
    return Line("  ", "background", widget,
                FitWord(background->fitmode) + "  " + Image(background->src, background->image));
  }
  if (auto* button = dynamic_cast<UIButton*>(&widget)) {
    std::string details = "  " + Image(button->normalsrc, button->normal) + " | " +
                          Image(button->hoversrc, button->hover) + " | " +
                          Image(button->presssrc, button->pressed);
    if (button->isUrl) details += "  opens " + ToUtf8(button->param);
    return Line("  ", "button", widget, details);
  }
  if (auto* sprite = dynamic_cast<UISprite*>(&widget)) return Sprite("  ", "sprite", *sprite);
  if (auto* label = dynamic_cast<UILabel*>(&widget)) {
    // The color prints as its three low bytes from high to low, so 0x336699 shows as "51,102,153".
    // The label text is appended afterwards, outside this 96-byte buffer.
    char details[96];
    std::snprintf(details, sizeof details, "  size %d%s color %u,%u,%u%s", label->size,
                  label->style == UILabel::kBold ? " Bold" : "", (label->color >> 16) & 0xFFu,
                  (label->color >> 8) & 0xFFu, label->color & 0xFFu,
                  label->border ? " outlined" : "");
    std::string text = details;
    if (!label->text.empty()) text += "  text \"" + ToUtf8(label->text) + "\"";
    return Line("  ", "label", widget, text);
  }
  if (auto* progress = dynamic_cast<UIProgress*>(&widget)) {
    std::string lines = Line("  ", "progress", widget, "");
    // A progress bar's parts are listed under it, indented four spaces, each only when it is set.
    if (progress->background) lines += Sprite("    ", "background", *progress->background);
    if (progress->foreground) lines += Sprite("    ", "foreground", *progress->foreground);
    if (progress->spe) lines += Sprite("    ", "spe", *progress->spe);
    return lines;
  }
  return Line("  ", "widget", widget, "");
}

std::string Frame(UIFrame& frame) {
  // A dragType of 1 prints as a drag band of dragHeight pixels; any other value prints as "all".
  std::string text = "frame \"" + ToUtf8(frame.name) + "\"  drag " +
                     (frame.dragType == 1 ? "rect " + std::to_string(frame.dragHeight) : "all");
  if (frame.border.present) {
    text += "  border top " + std::to_string(frame.border.top) + " bottom " +
            std::to_string(frame.border.bottom) + " left " + std::to_string(frame.border.left) +
            " right " + std::to_string(frame.border.right);
  }
  if (frame.useBackgroundSize) text += "  useBackgroundSize";
  if (frame.fixPosition) text += "  fixPosition";
  if (!frame.background) text += "  no background (paints the top band only)";
  text += "\n";
  // Load runs on each widget just before Widget reads its fields, in the order Widgets returns
  // them.
  for (UIWidget* widget : frame.Widgets()) {
    widget->Load();
    text += Widget(*widget);
  }
  return text;
}

// Accepts only digits around one x, with at most five digits on each side, so std::stoi cannot
// overflow. "1280x720" gives 1280 and 720, while "x720", "1280x", "1280x7a", "12x3x4" and "0x720"
// all fail.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 5 || text.size() - x > 6) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return width > 0 && height > 0;
}

int RunReport(const Args& args) {
  std::string file, only;
  // 980 x 650 is used when --size is not given.
  int width = 980, height = 650;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option given last, without its value, falls through to the dash branch and is reported as
    // unknown.
    if (args[i] == "--size" && i + 1 < args.size()) {
      if (!ParseSize(args[++i], width, height)) {
        return UsageError("skin", "--size \"" + args[i] + "\" is not WIDTHxHEIGHT, e.g. 1280x720");
      }
    } else if (args[i] == "--frame" && i + 1 < args.size()) {
      only = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("skin", "unknown option " + args[i]);
    } else if (file.empty()) {
      file = args[i];
    } else {
      return UsageError("skin", "one file only");
    }
  }
  if (file.empty()) return UsageError("skin", "no layout file given");
  // A UI resource folder stands for the layout file in it.
  if (DirectoryExists(WideArg(file))) {
    file += (file.back() == '/' || file.back() == '\\') ? "uiconfig.xml" : "/uiconfig.xml";
  }

  std::string xml;
  if (!ReadFileBytes(WideArg(file), xml)) return Fail("skin: " + file + ": cannot read the file");
  // The folder is given a trailing separator so ToolEnvironment can join image names to it. A bare
  // file name leaves the folder empty, and image names then resolve against the working directory.
  std::wstring folder = DirectoryPart(WideArg(file));
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  ToolEnvironment environment(folder, width, height);
  std::string error;
  std::vector<std::unique_ptr<UIFrame>> frames = ParseSkin(xml, environment, &error);
  // Any error text from ParseSkin fails the whole report, even if some frames were parsed.
  if (!error.empty()) return Fail("skin: " + file + ": not a skin layout file: " + error);

  std::string out = "skin " + file + " on a window of " + std::to_string(width) + "x" +
                    std::to_string(height) + "\n";
  // Without --frame, found starts true, so a file with no frames still prints its header and
  // warnings.
  bool found = only.empty();
  for (const auto& frame : frames) {
    if (!only.empty() && ToUtf8(frame->name) != only) continue;
    found = true;
    out += "\n" + Frame(*frame);
    if (!only.empty()) break;  // the launcher uses the first frame of a name
  }
  if (!found) return Fail("skin: " + file + ": no frame \"" + only + "\"");

  // Warnings are checked on the raw XML, apart from the parsed frames. The existence callback
  // resolves names through the same PathOf used for loading.
  const auto warnings = CheckSkin(xml, [&environment](const std::string& src) {
    return FileExists(environment.PathOf(FromAnsi(src)));
  });
  std::string lines;
  const std::string frameTag = "frame \"" + only + "\"";
  for (const SkinWarning& warning : warnings) {
    // With --frame, the other frames' warnings are left out.
    const bool aboutFrame = warning.text.rfind("frame \"", 0) == 0;
    // The tag keeps its closing quote, so with --frame normal a warning about frame "normal2" is
    // dropped. Warnings that are not about any frame are always kept.
    if (!only.empty() && aboutFrame && warning.text.rfind(frameTag, 0) != 0) continue;
    // Warning text is converted from ANSI and printed as UTF-8.
    lines += "warning: " + file + ":" + std::to_string(warning.line) + ": " +
             ToUtf8(FromAnsi(warning.text)) + "\n";
  }
  if (!lines.empty()) out += "\n" + lines;
  PrintText(out);
  return 0;
}

}  // namespace

int RunSkin(const Args& args) { return RunReport(args); }

}  // namespace lumora::tool
