// The command line the launcher gives its game client: "-popupwindow " and
// 22 fields separated by ";" (login data, the launcher's window handle, the
// local port the launcher listens on, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::democlient {

constexpr size_t kClientFieldCount = 22;

// Zero-based positions of the fields the client acts on.
enum ClientField : size_t {
  kFieldKey = 0,
  kFieldPwd = 1,
  kFieldLauncherWindow = 2,
  kFieldLocalPort = 6,
  kFieldVersion = 20,
};

struct ClientArgs {
  bool has_switch = false;           // "-popupwindow" was found
  std::vector<std::wstring> fields;  // as split; may be more or fewer than 22
  uint32_t launcher_window = 0;      // field 3, a window handle in decimal
  int local_port = 0;                // field 7; 0 when missing or out of range

  bool Complete() const { return has_switch && fields.size() == kClientFieldCount; }
  std::wstring Field(size_t index) const {
    return index < fields.size() ? fields[index] : std::wstring();
  }
};

// Accepts the text with or without a program name in front of the switch.
// Never fails: what is missing stays empty or 0.
ClientArgs ParseClientArgs(const std::wstring& command_line);

// One line for the log: every field by name, the password masked.
std::wstring DescribeClientArgs(const ClientArgs& args);

}  // namespace lumora::democlient
