// The few Win32 and Winsock declarations the MSVC-ABI peer needs, written
// out here: the peer is built without any Windows SDK headers.
#pragma once

// These sizes match 32-bit Windows, where SOCKET is a 32-bit unsigned. The declarations therefore
// fit only the i686 target.
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HWND;
typedef unsigned int SOCKET;
// Takes size_t from the type of sizeof, so no header is needed.
typedef decltype(sizeof 0) size_t;

struct Point {
  long x;
  long y;
};
// Mirrors the 32-bit Win32 MSG layout. PeekMessageA writes into it, so the field order and sizes
// must match exactly.
struct Msg {
  HWND window;
  unsigned message;
  unsigned wparam;
  long lparam;
  DWORD time;
  Point point;
};
// Mirrors the 16-byte sockaddr_in. Callers zero-initialise it so that the padding is zero.
struct SocketAddress {
  short family;
  unsigned char port[2];  // network order
  unsigned char address[4];
  char zero[8];
};

extern "C" {
// Every import uses __stdcall, the convention of these Win32 and Winsock functions on 32-bit
// Windows. A mismatch would leave the stack unbalanced after each call.
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) DWORD __stdcall GetModuleFileNameA(HMODULE module, char* path, DWORD size);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) DWORD __stdcall GetTickCount();
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, DWORD length,
                                              DWORD* written, void* overlapped);
__declspec(dllimport) long __stdcall DispatchMessageA(const Msg* message);
__declspec(dllimport) DWORD
    __stdcall MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, int all,
                                        DWORD timeout_ms, DWORD wake_mask);
__declspec(dllimport) int __stdcall PeekMessageA(Msg* message, HWND window, unsigned first,
                                                 unsigned last, unsigned remove);
__declspec(dllimport) int __stdcall TranslateMessage(const Msg* message);
__declspec(dllimport) int __stdcall WSAStartup(unsigned short version, void* data);
__declspec(dllimport) int __stdcall closesocket(SOCKET socket);
__declspec(dllimport) int __stdcall connect(SOCKET socket, const SocketAddress* address,
                                            int length);
__declspec(dllimport) int __stdcall recv(SOCKET socket, char* buffer, int length, int flags);
__declspec(dllimport) int __stdcall send(SOCKET socket, const char* buffer, int length, int flags);
__declspec(dllimport) int __stdcall setsockopt(SOCKET socket, int level, int name,
                                               const char* value, int length);
__declspec(dllimport) SOCKET __stdcall socket(int family, int type, int protocol);
}
