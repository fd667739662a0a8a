// What a skin author should hear about a uiconfig.xml that the launcher
// reads without complaint: values it silently replaces by a default,
// elements and attributes it ignores, names it never finds, images that are
// not there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::tool {

struct SkinWarning {
  int line = 0;      // in the file, 1-based
  std::string text;  // names the frame and widget, then the cause
};

// `imageExists` answers for an image name as written in the file (relative
// to the file's folder). Text that is not XML gives no warnings: the caller
// reports the parse error.
std::vector<SkinWarning> CheckSkin(std::string_view xml,
                                   const std::function<bool(const std::string&)>& imageExists);

}  // namespace lumora::tool
