// A DBGHELP.DLL without MiniDumpWriteDump, for the crash test that puts it
// beside the launcher: the launcher must take it before the system's.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI LumoraFakeDbgHelp() { return TRUE; }
