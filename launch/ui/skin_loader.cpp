/*
 * Turns the skin XML into frames. ParseSkin parses the text with TinyXML; each "frame" element
 * under the root becomes a UIFrame, and each recognised child element becomes a widget. Each
 * widget reads its name and x/y first, then its own attributes, then its placement words and
 * "show". Labels read style, size, colour and border after placement. LoadSkin reads uiconfig.xml,
 * logs a read or parse failure, and in every case replaces the process's frame table, with an
 * empty list when anything failed.
 */
#include "skin_loader.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "file_io.h"
#include "log.h"
#include "text.h"

namespace lumora {
namespace {

// Attribute gives null when the attribute is absent, and that becomes an empty string. Values pass
// through FromAnsi, matching the legacy encoding TinyXML is told to use.
std::wstring Text(const TiXmlElement& element, const char* attribute) {
  const char* value = element.Attribute(attribute);
  return value ? FromAnsi(value) : std::wstring();
}

// Reads what every widget has. Position words and `show` come after the
// widget's own attributes that the caller read first.
void ReadPlacement(const TiXmlElement& element, UIWidget& widget) {
  // The current posType is passed as the fallback. Pivot is read with no fallback.
  widget.posType = SkinPosTypeFrom(element.Attribute("posType"), widget.posType);
  widget.pivot = SkinPivotFrom(element.Attribute("pivot"));
  // Without a "show" attribute the widget keeps its constructed visibility.
  if (const char* show = element.Attribute("show")) {
    if (SkinBool(show)) {
      widget.Show();
    } else {
      widget.Hide();
    }
  }
}

void ReadBase(const TiXmlElement& element, UIWidget& widget) {
  widget.name = Text(element, "name");
  // Absent coordinates reach SkinNumber as null pointers.
  widget.position = {SkinNumber(element.Attribute("x")), SkinNumber(element.Attribute("y"))};
}

// The match is exact and case-sensitive. Anything else, including an absent value, gives kFitNone.
int FitMode(const char* value) {
  if (value && std::strcmp(value, "scale") == 0) return kFitScale;
  if (value && std::strcmp(value, "width") == 0) return kFitWidth;
  return kFitNone;
}

std::unique_ptr<UISprite> ReadSprite(const TiXmlElement& element, SkinEnvironment& environment) {
  auto sprite = std::make_unique<UISprite>(environment);
  ReadBase(element, *sprite);
  sprite->src = Text(element, "src");
  sprite->fitmode = FitMode(element.Attribute("fitmode"));
  if (const char* factor = element.Attribute("forceScaleWidth")) {
    // A decimal fraction; what is not a number leaves the image as it is.
    char* end = nullptr;
    // strtof reads a leading number, so "0.5px" gives 0.5. For "px", end stays at the start and
    // the default is kept.
    const float value = std::strtof(factor, &end);
    if (end != factor) sprite->forceScaleWidth = value;
  }
  ReadPlacement(element, *sprite);
  return sprite;
}

std::unique_ptr<UIWidget> ReadWidget(const TiXmlElement& element, SkinEnvironment& environment) {
  // Dispatch is on the exact tag name. An unrecognised tag returns null, and ReadFrame skips it.
  const std::string kind = element.ValueStr();
  if (kind == "UIBackground") {
    auto widget = std::make_unique<UIBackground>(environment);
    ReadBase(element, *widget);
    widget->src = Text(element, "src");
    widget->fitmode = FitMode(element.Attribute("fitmode"));
    ReadPlacement(element, *widget);
    return widget;
  }
  if (kind == "UIButton") {
    auto widget = std::make_unique<UIButton>(environment);
    ReadBase(element, *widget);
    widget->normalsrc = Text(element, "normalsrc");
    widget->hoversrc = Text(element, "hoversrc");
    widget->presssrc = Text(element, "presssrc");
    const char* type = element.Attribute("type");
    // Only the exact type "Url" marks the button as a link. Its param is then what PressButtons
    // hands to openUrl on a left click.
    widget->isUrl = type && std::strcmp(type, "Url") == 0;
    widget->param = Text(element, "param");
    ReadPlacement(element, *widget);
    return widget;
  }
  if (kind == "UISprite") return ReadSprite(element, environment);
  if (kind == "UILabel") {
    auto widget = std::make_unique<UILabel>(environment);
    ReadBase(element, *widget);
    widget->text = Text(element, "text");
    ReadPlacement(element, *widget);
    const char* style = element.Attribute("style");
    // Only "Bold" changes the style; other values keep the constructed one.
    if (style && std::strcmp(style, "Bold") == 0) widget->style = UILabel::kBold;
    // Size and colour keep their defaults when absent. Border is assigned from SkinBool even when
    // the attribute is missing.
    if (element.Attribute("size")) widget->size = SkinNumber(element.Attribute("size"));
    if (element.Attribute("color")) widget->color = SkinColor(element.Attribute("color"));
    widget->border = SkinBool(element.Attribute("border"));
    return widget;
  }
  if (kind == "UIProgress") {
    auto widget = std::make_unique<UIProgress>(environment);
    ReadBase(element, *widget);
    // Only UISprite children are read, each through ReadSprite, so sprites inside a progress bar
    // take the same attributes as top-level ones. A sprite with any other name is dropped.
    for (const TiXmlElement* child = element.FirstChildElement("UISprite"); child;
         child = child->NextSiblingElement("UISprite")) {
      std::unique_ptr<UISprite> sprite = ReadSprite(*child, environment);
      // Role by exact name; a later child of a role replaces an earlier one.
      if (sprite->name == L"foreground") {
        widget->foreground = std::move(sprite);
      } else if (sprite->name == L"background") {
        widget->background = std::move(sprite);
      } else if (sprite->name == L"spe") {
        widget->spe = std::move(sprite);
      }
    }
    ReadPlacement(element, *widget);
    return widget;
  }
  return nullptr;
}

std::unique_ptr<UIFrame> ReadFrame(const TiXmlElement& element, SkinEnvironment& environment) {
  auto frame = std::make_unique<UIFrame>();
  frame->name = Text(element, "name");
  frame->fixPosition = SkinBool(element.Attribute("fixPosition"));
  const char* drag = element.Attribute("dragType");
  // dragType keeps its constructed value unless the word is "all" (0) or "rect" (1). Only "rect"
  // reads dragHeight.
  if (drag && std::strcmp(drag, "all") == 0) frame->dragType = 0;
  if (drag && std::strcmp(drag, "rect") == 0) {
    frame->dragType = 1;
    frame->dragHeight = SkinNumber(element.Attribute("dragHeight"));
  }
  frame->useBackgroundSize = SkinBool(element.Attribute("useBackgroundSize"));
  frame->border = SkinBorderFrom(element.Attribute("border"));
  for (const TiXmlElement* child = element.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    // Child order is kept, and unrecognised tags are skipped.
    if (std::unique_ptr<UIWidget> widget = ReadWidget(*child, environment)) {
      frame->Add(std::move(widget));
    }
  }
  return frame;
}

}  // namespace

std::vector<std::unique_ptr<UIFrame>> ParseSkin(std::string_view xml, SkinEnvironment& environment,
                                                std::string* error) {
  std::vector<std::unique_ptr<UIFrame>> frames;
  TiXmlDocument document;
  // TinyXML reads up to a terminator: text with an embedded NUL stops there.
  const std::string text(xml);
  // The legacy encoding keeps the bytes as they are instead of decoding them as UTF-8.
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  // On a parse error the list comes back empty, even if part of the document was read.
  if (document.Error()) {
    if (error) {
      *error = std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) +
               ", column " + std::to_string(document.ErrorCol()) + ")";
    }
    return frames;
  }
  const TiXmlElement* root = document.RootElement();
  // No root element gives an empty list without setting the error.
  if (!root) return frames;
  // Only direct children named "frame" count; other root children are ignored. Duplicate names are
  // all kept here.
  for (const TiXmlElement* element = root->FirstChildElement("frame"); element;
       element = element->NextSiblingElement("frame")) {
    frames.push_back(ReadFrame(*element, environment));
  }
  return frames;
}

size_t LoadSkin(const std::wstring& uiDir, SkinEnvironment& environment) {
  std::wstring path = uiDir;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += L"uiconfig.xml";
  std::string bytes;
  std::vector<std::unique_ptr<UIFrame>> frames;
  if (!ReadFileBytes(path, bytes)) {
    LogError(L"读取皮肤配置文件失败,path=" + path);
  } else {
    std::string error;
    frames = ParseSkin(bytes, environment, &error);
    // ParseSkin leaves the error empty on success, so a non-empty string means the parse failed.
    if (!error.empty()) LogError(L"皮肤配置文件格式错误,path=" + path + L"," + FromUtf8(error));
  }
  // Replaced even on failure, so frames from an earlier skin never survive a failed reload.
  TheSkinFrames().Replace(std::move(frames));
  // Counted from the table after Replace, not from the parsed list.
  return TheSkinFrames().Count();
}

}  // namespace lumora
