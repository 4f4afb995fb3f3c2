// Work that must run later on the main thread's event loop, never inside the
// call that queues it. Queued work runs in order, many items per turn of the
// loop: a turn per item cost more than most items, and a reply, the
// coroutine it resumes and the next request usually belong to one turn.
#pragma once

#include <functional>

namespace embedding {

// Runs `task` soon on the main thread, after everything queued before it.
// What a task queues joins the same round; a round is bounded, so that work
// queuing work for ever still leaves the loop running. From another thread
// the task is posted to the main thread on its own.
void postTask(std::function<void()> task);

// Whether a task queued on the main thread has yet to run.
bool tasksPending();

}  // namespace embedding
