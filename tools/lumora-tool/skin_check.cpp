/*
 * Collects warnings about a uiconfig.xml that the launcher reads without error but partly ignores,
 * replaces or never uses. CheckSkin parses the text with TinyXML and hands the root element to a
 * Checker. The Checker visits each <frame>, then each widget in it, then the sprites inside each
 * UIProgress. Every check appends to one warnings list in document order, tagged with the
 * element's row. The Kinds table of widget elements drives the unknown-attribute, image and
 * duplicate-name checks. The caller's image callback is the only outside state consulted.
 */
#include "skin_check.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "skin_rules.h"

namespace lumora::tool {
namespace {

// One widget element the launcher knows: `attributes` are those it accepts beyond the common set
// Widget adds, `images` are those whose value names an image file, and `table`, when set, groups
// names so that two widgets of one table sharing a name are flagged; UIBackground has none, so its
// names are never compared.
struct Kind {
  const char* element;
  const char* table;  // the name table it enters, or null
  std::set<std::string> attributes;
  std::vector<const char*> images;
};

// Built once, on first call, as a function-local static; FindKind hands out pointers into it, and
// they stay valid for the rest of the program.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"UIBackground", nullptr, {"src", "fitmode"}, {"src"}},
      {"UIButton",
       "button",
       {"normalsrc", "hoversrc", "presssrc", "type", "param"},
       {"normalsrc", "hoversrc", "presssrc"}},
      {"UISprite", "sprite", {"src", "fitmode", "forceScaleWidth"}, {"src"}},
      {"UILabel", "label", {"text", "style", "size", "color", "border"}, {}},
      {"UIProgress", "progress", {}, {}},
  };
  return kinds;
}

// Null for any element not in the table, which callers report as an unknown element.
const Kind* FindKind(const std::string& element) {
  for (const Kind& kind : Kinds()) {
    if (element == kind.element) return &kind;
  }
  return nullptr;
}

// Exact, case-sensitive comparison: "True" or "TRUE" is not one of {"true", "false"}.
bool IsOneOf(const char* value, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (std::strcmp(value, word) == 0) return true;
  }
  return false;
}

// A plain decimal integer, as a skin author means a number.
bool IsPlainInteger(const char* value) {
  const char* p = value;
  // One leading minus is allowed, but no plus sign or spaces: "" and "-" fail the emptiness check,
  // "-12" passes, "+3" and " 4" fail; there is no range check, so a value too large for int still
  // passes.
  if (*p == '-') ++p;
  if (!*p) return false;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Splits at every comma with no trimming and always yields at least one part: "1,2,,3" gives four
// parts with an empty third, "" gives one empty part, and "1, 2" keeps " 2", which IsPlainInteger
// then rejects.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // With no comma left, npos as the length takes the rest of the text.
    parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// Keeps a reference to the caller's callback, so it must not outlive the CheckSkin call; warnings_
// grows until Take moves it out.
class Checker {
 public:
  explicit Checker(const std::function<bool(const std::string&)>& imageExists)
      : imageExists_(imageExists) {}

  // Only direct children of the root are read, and the root's own name is not checked; `frames` is
  // shared by every frame, so duplicate frame names are found across the whole document.
  void Document(const TiXmlElement& root) {
    std::set<std::string> frames;
    for (const TiXmlElement* element = root.FirstChildElement(); element;
         element = element->NextSiblingElement()) {
      if (element->ValueStr() != "frame") {
        Warn(*element, "", "unknown element <" + element->ValueStr() + "> ignored (only <frame>)");
        continue;
      }
      Frame(*element, frames);
    }
    if (frames.empty()) Warn(root, "", "no <frame> elements: the launcher has nothing to show");
  }

  // Moves the list out; call it once, after Document.
  std::vector<SkinWarning> Take() { return std::move(warnings_); }

 private:
  // An empty `where` leaves the cause unprefixed, as for document-level warnings.
  void Warn(const TiXmlElement& element, const std::string& where, const std::string& cause) {
    warnings_.push_back({element.Row(), where.empty() ? cause : where + ": " + cause});
  }

  void Frame(const TiXmlElement& element, std::set<std::string>& seen) {
    const char* name = element.Attribute("name");
    const std::string where = std::string("frame \"") + (name ? name : "") + "\"";
    if (!name || !*name) Warn(element, where, "no name: the frame is never shown");
    // An empty name still enters the set, so a second frame with name="" gets the duplicate
    // warning as well as the no-name one.
    if (name && !seen.insert(name).second) {
      Warn(element, where, "a frame of this name comes earlier: this one is never used");
    }
    static const std::set<std::string> kAttributes = {"name",       "fixPosition",       "dragType",
                                                      "dragHeight", "useBackgroundSize", "border"};
    UnknownAttributes(element, where, kAttributes);
    Bool(element, where, "fixPosition");
    Bool(element, where, "useBackgroundSize");
    const char* drag = element.Attribute("dragType");
    if (drag && !IsOneOf(drag, {"all", "rect"})) {
      Warn(element, where,
           std::string("unknown dragType \"") + drag + "\" (all, rect): the whole window drags");
    }
    // dragHeight is still checked as a number below, whether or not it takes effect.
    if (element.Attribute("dragHeight") && !(drag && std::strcmp(drag, "rect") == 0)) {
      Warn(element, where, "dragHeight has no effect without dragType \"rect\"");
    }
    Number(element, where, "dragHeight");
    // Example: border="1,2,3" has three parts and gives one warning; "1,2,x,4" has four parts and
    // gives a warning only for "x".
    if (const char* border = element.Attribute("border")) {
      const std::vector<std::string> parts = Split(border);
      if (parts.size() != 4) {
        Warn(element, where,
             std::string("border \"") + border + "\" has " + std::to_string(parts.size()) +
                 " parts, not four (top,bottom,left,right): all widths stay 0");
      } else {
        for (const std::string& part : parts) {
          if (!IsPlainInteger(part.c_str())) {
            Warn(element, where,
                 std::string("border \"") + border + "\": \"" + part + "\" is not a whole number");
          }
        }
      }
    }
    // Name tables are kept per frame, so one button name used in two frames is not flagged;
    // button, sprite, label and progress names are kept apart.
    std::map<std::string, std::set<std::string>> tables;  // table -> names
    for (const TiXmlElement* child = element.FirstChildElement(); child;
         child = child->NextSiblingElement()) {
      // An unknown child is reported and skipped without looking inside it.
      const Kind* kind = FindKind(child->ValueStr());
      if (!kind) {
        Warn(*child, where, "unknown element <" + child->ValueStr() + "> ignored");
        continue;
      }
      const std::string widget = Widget(*child, *kind, where);
      const char* widgetName = child->Attribute("name");
      // Widgets with no name or an empty one never enter a table, so they are never reported as
      // duplicates here.
      if (kind->table && widgetName && *widgetName &&
          !tables[kind->table].insert(widgetName).second) {
        Warn(*child, widget,
             std::string("a ") + kind->table +
                 " of this name comes earlier: this one is never found by name" +
                 (std::strcmp(kind->table, "button") == 0 ? " nor clicked" : ""));
      }
    }
  }

  // Checks one widget; returns how messages name it.
  std::string Widget(const TiXmlElement& element, const Kind& kind, const std::string& frame) {
    const char* name = element.Attribute("name");
    const std::string where = frame + ", " + kind.element + " \"" + (name ? name : "") + "\"";
    std::set<std::string> known = kind.attributes;
    // The common attributes are merged into a copy of the kind's own set; a UIProgress therefore
    // accepts only these six.
    known.insert({"name", "x", "y", "posType", "pivot", "show"});
    UnknownAttributes(element, where, known);
    Number(element, where, "x");
    Number(element, where, "y");
    if (const char* posType = element.Attribute("posType")) {
      // Passing -1 as the default lets an unrecognised name be told apart from every real position
      // type.
      if (SkinPosTypeFrom(posType, -1) == -1) {
        Warn(element, where,
             std::string("unknown posType \"") + posType +
                 "\" (TopLeft, TopRight, BottomRight, BottomLeft, Bottom, Center): reads as "
                 "TopLeft");
      }
    }
    if (const char* pivot = element.Attribute("pivot")) {
      if (!IsOneOf(pivot, {"Bottom", "Right", "Center"})) {
        Warn(element, where,
             std::string("unknown pivot \"") + pivot + "\" (Bottom, Right, Center): ignored");
      }
    }
    if (const char* show = element.Attribute("show")) {
      if (!IsOneOf(show, {"true", "false"})) {
        Warn(element, where, std::string("show \"") + show + "\" is not true or false: hidden");
      }
    }
    // Checked on every widget kind; on kinds that do not list fitmode it has already been reported
    // as an unknown attribute.
    if (const char* fit = element.Attribute("fitmode")) {
      if (!IsOneOf(fit, {"scale", "width"})) {
        Warn(element, where,
             std::string("unknown fitmode \"") + fit + "\" (scale, width): drawn at image size");
      }
    }
    // Image attributes are checked in the order the kind lists them; only a missing "src" is
    // warned about, so a button without hoversrc stays silent.
    for (const char* attribute : kind.images) Image(element, where, attribute);
    const std::string element_kind = kind.element;
    if (element_kind == "UIButton") Button(element, where);
    if (element_kind == "UISprite") Sprite(element, where);
    if (element_kind == "UILabel") Label(element, where);
    if (element_kind == "UIProgress") Progress(element, where);
    return where;
  }

  void Button(const TiXmlElement& element, const std::string& where) {
    if (!element.Attribute("name") || !*element.Attribute("name")) {
      Warn(element, where, "no name: the button has no action and is never clicked");
    }
    // Image does not warn about an absent normalsrc, since it requires only "src", so the button
    // check does it here.
    if (!element.Attribute("normalsrc")) {
      Warn(element, where, "no normalsrc: the button has no size and is never clicked");
    }
    if (const char* type = element.Attribute("type")) {
      if (std::strcmp(type, "Url") != 0) {
        Warn(element, where,
             std::string("type \"") + type + "\" is not \"Url\": the param is never opened");
      }
    }
  }

  void Sprite(const TiXmlElement& element, const std::string& where) {
    // strtod must consume the whole text: "1.5" passes, while "" and "1.5x" fail; strtod skips
    // leading white space, so " 1.5" also passes.
    if (const char* factor = element.Attribute("forceScaleWidth")) {
      char* end = nullptr;
      std::strtod(factor, &end);
      if (end == factor || *end != '\0') {
        Warn(element, where,
             std::string("forceScaleWidth \"") + factor + "\" is not a decimal number: ignored");
      }
    }
  }

  void Label(const TiXmlElement& element, const std::string& where) {
    if (const char* style = element.Attribute("style")) {
      if (!IsOneOf(style, {"Normal", "Bold"})) {
        Warn(element, where, std::string("unknown style \"") + style + "\" (Normal, Bold): Normal");
      }
    }
    Number(element, where, "size");
    Bool(element, where, "border");
    if (const char* color = element.Attribute("color")) {
      // Each of exactly three parts must be a plain integer in 0..255: "255,0,128" passes, while
      // "256,0,0" and "1,2" fail; for a failing value the message shows SkinColor's reading, taken
      // apart by the shifts below as red in bits 16..23, green in 8..15 and blue in 0..7.
      const std::vector<std::string> parts = Split(color);
      bool plain = parts.size() == 3;
      for (const std::string& part : parts) {
        plain = plain && IsPlainInteger(part.c_str()) && std::atoi(part.c_str()) >= 0 &&
                std::atoi(part.c_str()) <= 255;
      }
      if (!plain) {
        // Each component is masked to 0..255, so the text is at most "255,255,255" and fits the
        // 16-byte buffer.
        char read[16];
        std::snprintf(read, sizeof read, "%u,%u,%u", (SkinColor(color) >> 16) & 0xFFu,
                      (SkinColor(color) >> 8) & 0xFFu, SkinColor(color) & 0xFFu);
        Warn(element, where,
             std::string("color \"") + color + "\" is not r,g,b from 0 to 255: reads as " + read);
      }
    }
  }

  void Progress(const TiXmlElement& element, const std::string& where) {
    if (!element.Attribute("name") || !*element.Attribute("name")) {
      Warn(element, where, "no name: the launcher never fills this bar");
    }
    std::set<std::string> roles;
    // Looked up once and kept as a static reference; the table it points into is static too, so
    // the reference stays valid.
    static const Kind& kSprite = *FindKind("UISprite");
    for (const TiXmlElement* child = element.FirstChildElement(); child;
         child = child->NextSiblingElement()) {
      if (child->ValueStr() != "UISprite") {
        Warn(*child, where,
             "unknown element <" + child->ValueStr() + "> ignored (only <UISprite>)");
        continue;
      }
      // Inner sprites go through the full widget checks, and their messages name the progress bar
      // before the sprite.
      const std::string sprite = Widget(*child, kSprite, where);
      const char* name = child->Attribute("name");
      const std::string role = name ? name : "";
      // A sprite with no name compares as "" and is reported as dropped.
      if (!IsOneOf(role.c_str(), {"foreground", "background", "spe"})) {
        Warn(*child, sprite, "not foreground, background or spe: dropped");
      } else if (!roles.insert(role).second) {
        Warn(*child, sprite, "replaces the earlier " + role + " sprite");
      }
    }
  }

  void UnknownAttributes(const TiXmlElement& element, const std::string& where,
                         const std::set<std::string>& known) {
    // One warning per unknown attribute, in the order the attributes appear on the element.
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute;
         attribute = attribute->Next()) {
      if (!known.count(attribute->Name())) {
        Warn(element, where, std::string("unknown attribute ") + attribute->Name() + " ignored");
      }
    }
  }

  void Bool(const TiXmlElement& element, const std::string& where, const char* attribute) {
    const char* value = element.Attribute(attribute);
    // An absent attribute is not checked; only a present value other than exactly "true" or
    // "false" is.
    if (value && !IsOneOf(value, {"true", "false"})) {
      Warn(element, where,
           std::string(attribute) + " \"" + value + "\" is not true or false: reads as false");
    }
  }

  void Number(const TiXmlElement& element, const std::string& where, const char* attribute) {
    const char* value = element.Attribute(attribute);
    // The message adds what SkinNumber makes of the text, so the author sees the number the
    // launcher's rule gives it.
    if (value && !IsPlainInteger(value)) {
      Warn(element, where,
           std::string(attribute) + " \"" + value + "\" is not a whole number: reads as " +
               std::to_string(SkinNumber(value)));
    }
  }

  void Image(const TiXmlElement& element, const std::string& where, const char* attribute) {
    const char* src = element.Attribute(attribute);
    // Only the attribute named "src" is required; other image attributes may be absent without a
    // warning.
    if (!src) {
      if (std::strcmp(attribute, "src") == 0) Warn(element, where, "no src: draws nothing");
      return;
    }
    if (!*src) {
      Warn(element, where, std::string(attribute) + " is empty: draws nothing");
    } else if (!imageExists_(src)) {
      Warn(element, where, std::string(attribute) + ": image " + src + " not found");
    }
  }

  // A reference, not a copy: it is valid only while CheckSkin's argument lives.
  const std::function<bool(const std::string&)>& imageExists_;
  std::vector<SkinWarning> warnings_;
};

}  // namespace

std::vector<SkinWarning> CheckSkin(std::string_view xml,
                                   const std::function<bool(const std::string&)>& imageExists) {
  TiXmlDocument document;
  // Copied into a std::string because TinyXML needs a NUL-terminated buffer, which a string_view
  // need not be.
  const std::string text(xml);
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  // A parse error or a document without a root gives an empty list, leaving the error report to
  // the caller.
  if (document.Error() || !document.RootElement()) return {};
  Checker checker(imageExists);
  checker.Document(*document.RootElement());
  return checker.Take();
}

}  // namespace lumora::tool
