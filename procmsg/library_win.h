// Process-wide state of the library: the helper window (on the thread of
// the first DllInitialize) that carries out deferred releases, the lists of
// live objects, and the initialisation count.
#pragma once

#include "proc_msg_object_win.h"

namespace lumora {

// Adds a new object to its list; null when out of memory.
CServerProcMsgObject* NewServerObject();
CClientProcMsgObject* NewClientObject();

// Queues the destruction of a listed object on the helper window; false
// when there is no helper window (or no object).
bool QueueServerRelease(IServerProcMsgObject* object);
bool QueueClientRelease(IClientProcMsgObject* object);

// Nested: the first call makes the helper window, the last Finalize
// destroys it and every object made since the first call and not yet
// released. Objects made while uninitialised are left to their creator.
bool InitializeLibrary();
void FinalizeLibrary();

}  // namespace lumora
