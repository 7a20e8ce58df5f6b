// Worker threads that park on a gate of their own until the main thread opens it.
#pragma once

// Starts a thread running entry(id) with a stack large enough for the deepest
// search; false when the system refuses.
bool platform_thread_create(int id, void (*entry)(int));
// Parks the calling worker until its gate is opened; the gate closes again
// as the worker passes, so every opening lets it through once.
void platform_gate_wait(int id);
// Opens the gate of worker `id` (a no-op when it is already open).
void platform_gate_open(int id);
// Gives the processor to another thread (for spin waits).
void platform_yield();
