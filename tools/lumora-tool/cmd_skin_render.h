// lumora-tool skin render (Windows builds): a frame of a skin painted by the
// launcher's own painter into a PNG.
#pragma once

#include "commands.h"

namespace lumora::tool {

// Arguments after "skin render": FILE [--frame NAME] [--size WxH] OUT.png.
int RunSkinRender(const Args& args);

constexpr const char* kSkinRenderUsage =
    "skin render FILE [--frame NAME] [--size WxH] OUT.png\n"
    "                                paint a frame (normal) at WxH (980x650) as the\n"
    "                                launcher does, into a PNG";

}  // namespace lumora::tool
