// The Windows Firewall behind FirewallSession: the firewall manager
// (INetFwMgr), its local policy and current profile, and the profile's
// authorized applications (INetFwAuthorizedApplications). On systems
// without that firewall the manager cannot be created and the operation
// prints its failure and ends.
#pragma once

#include <cstdint>
#include <string>

#include "firewall_authorization.h"

namespace lumora {

// The standard output, in the OEM code page, flushed per line.
void PrintFirewallLine(const std::wstring& line);

// AuthorizeApplication over the real firewall. The calling thread's COM
// state is `comInitResult` (what its CoInitializeEx returned).
FirewallOutcome AuthorizeApplicationInFirewall(int32_t comInitResult, const std::wstring& imagePath,
                                               const std::wstring& displayName,
                                               const FirewallPrinter& print = PrintFirewallLine);

}  // namespace lumora
