// Percent-decoding for the parameter sources shaped like URLs: the login
// page's final address, the auto-login reply and the game client's restart
// request.
#pragma once

#include <optional>
#include <string>

namespace lumora {

// Decodes every "%XY" (two hex digits, either case) as one byte and reads
// the resulting bytes as UTF-8; characters that were not escaped pass
// unchanged. A "%" not followed by two hex digits stays as it is; "+" is not
// a space here. Bytes that are not valid UTF-8 become U+FFFD.
std::wstring PercentDecode(const std::wstring& text);

// For an address that contains "http" and "client_getsys.html?": the
// percent-decoded text after the first "client_getsys.html?" (the login
// parameters, "&"-separated). Nothing for any other address.
std::optional<std::wstring> LoginAddressParams(const std::wstring& address);

}  // namespace lumora
