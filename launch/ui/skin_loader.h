// Reading the skin layout file uiconfig.xml into frames and widgets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui_frame.h"
#include "ui_widgets.h"

namespace lumora {

// The frames the XML text declares, in document order (duplicates
// included: the frame table keeps the first). Text that is not XML gives
// none and sets `error` when given. Pure apart from `environment`, which the
// widgets keep.
std::vector<std::unique_ptr<UIFrame>> ParseSkin(std::string_view xml, SkinEnvironment& environment,
                                                std::string* error = nullptr);

// Reads `uiDir` + "uiconfig.xml" into the process's frame table. A missing
// or broken file empties the table and logs why; it never fails harder.
// Returns the number of frames in the table.
size_t LoadSkin(const std::wstring& uiDir, SkinEnvironment& environment);

}  // namespace lumora
