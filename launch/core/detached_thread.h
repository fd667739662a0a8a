// A thread that nobody joins: flow steps, the client launch, reports.
#pragma once

#include <functional>

namespace lumora {

// Runs body on a thread of its own and lets it go. Throws what std::thread
// throws when no thread can be had; body reports its own failures.
//
// The thread does not end before it is detached. MinGW's thread library
// recycles the record of a thread that ended before its detach while that
// thread's exit is still running, and the exit then wipes the record of
// the next thread made: that thread starts and runs nothing. A detached
// thread with a short body (a refused report, a finished flow step) made
// the next flow thread vanish that way under load.
void StartDetachedThread(std::function<void()> body);

}  // namespace lumora
