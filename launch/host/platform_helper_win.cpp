/*
 * Connects the process to the platform host through the helper library. Start loads the library
 * once, creates a single client object, registers the helper as its event handler and connects.
 * The library's callbacks are then passed to the registered PlatformProgram. Send frames payloads
 * with EncodePlatformMessage. Detach unhooks the handler and drops both pointers, while the
 * library stays loaded.
 */
#include "platform_helper_win.h"

#include <cstdio>
#include <vector>

#include "platform_message.h"
#include "text.h"

namespace lumora {
namespace {

// Time-out passed to the library's Connect call.
constexpr unsigned int kConnectTimeoutMs = 3000;

// The host reads these lines when it starts the program with its output
// redirected; a GUI program without a console writes them nowhere.
void Say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

}  // namespace

X5Helper& X5Helper::Instance() {
  // Lives until the process ends: the library may still hold the handler.
  static X5Helper* helper = new X5Helper;
  return *helper;
}

bool X5Helper::Start(const std::wstring& procpara, PlatformProgram* program) {
  // Replaced on every call, even when already connected.
  program_ = program;
  if (!library_) {
    library_ = LoadLibraryW(L"ZapnetProcMsgHelper.dll");
    if (!library_) {
      Say("Load library failed!\n");
      return false;
    }
    Say("Load library successed!\n");
  }
  // With an empty parameter or an existing client, no second object is created. The result is the
  // current connection state.
  if (procpara.empty() || client_) return Connected();
  const auto create = reinterpret_cast<CreateClientProcMsgObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library_, "CreateClientProcMsgObject")));
  if (!create) {
    Say("Get Create Client Object Function failed!\n");
    return false;
  }
  Say("Get Create Client Object Function Success!\n");
  IClientProcMsgObject* client = create();
  if (!client) {
    Say("Create Client Object Function failed!\n");
    return false;
  }
  Say("Create Client Object Function Success!\n");
  client_ = client;
  client_->Initialize();
  client_->AddEvent(this);
  const std::string suffix = ToOem(procpara);
  // The library reports a successful connection as 1.
  return client_->Connect(suffix.c_str(), kConnectTimeoutMs) == 1;
}

bool X5Helper::Connected() const { return client_ && client_->IsConnected() == 1; }

bool X5Helper::Send(uint32_t type, const std::string& payload) {
  if (!client_) return false;
  const std::vector<uint8_t> bytes = EncodePlatformMessage(type, payload);
  return client_->SendMsg(static_cast<unsigned int>(bytes.size()),
                          reinterpret_cast<const char*>(bytes.data())) == PROCMSG_OK;
}

bool X5Helper::RequestNewConnection() { return Send(CS_REQUEST_NEWCONN, std::string()); }

void X5Helper::Detach() {
  if (!client_) return;
  client_->RemoveEvent(this);
  client_->Disconnect();
  // Afterwards Send returns false and events are ignored, and a later Start creates a new client
  // object.
  client_ = nullptr;
  program_ = nullptr;
}

void X5Helper::OnConnectSucc(IClientProcMsgObject*) {
  if (program_) program_->OnConnected();
}

void X5Helper::OnConnectFailed(IClientProcMsgObject*, unsigned int) {}

void X5Helper::OnConnectionDestroy(IClientProcMsgObject*) {
  if (program_) program_->OnDisconnected();
}

void X5Helper::OnReceiveMsg(IClientProcMsgObject*, unsigned int length, const char* data) {
  // Events arriving with no program registered are dropped.
  if (program_) program_->OnMessage(reinterpret_cast<const uint8_t*>(data), length);
}

}  // namespace lumora
