// MD5 of installed files, checked against the manifests' "md5" values when
// the "verifymd5" setting asks for it.
#pragma once

#include <string>

namespace lumora {

// MD5 of the whole file at `path` as lower-case hex; false when it cannot
// be read.
[[nodiscard]] bool FileMd5Hex(const std::wstring& path, std::string* hex);

// Whether the manifest's md5 text names `hex` (case does not matter).
bool Md5Matches(const std::wstring& listed, const std::string& hex);

}  // namespace lumora
