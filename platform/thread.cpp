/*
 * Starts detached worker threads and parks each on its own gate, a flag under a mutex with a
 * condition variable. Start records and gates are indexed by thread id, and an opening made before
 * the worker waits stays in the flag.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int MAX_THREADS = 16;
constexpr size_t STACK_BYTES = 64u << 20;

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// Never destroyed: exit() must not wait on a condition variable that parked
// workers still sleep on.
Gate* const gates = new Gate[MAX_THREADS];

struct Start {
    int id;
    void (*entry)(int);
};
Start starts[MAX_THREADS];

void* run(void* arg) {
    Start* start = static_cast<Start*>(arg);
    start->entry(start->id);
    return nullptr;
}

}  // namespace

bool platform_thread_create(int id, void (*entry)(int)) {
    if (id < 0 || id >= MAX_THREADS) return false;
    // The record sits in a static slot because the new thread may read it after this function has
    // returned.
    starts[id] = {id, entry};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, STACK_BYTES);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool ok = pthread_create(&thread, &attr, run, &starts[id]) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

void platform_gate_wait(int id) {
    Gate& gate = gates[id];
    std::unique_lock<std::mutex> lock(gate.mutex);
    // The predicate absorbs spurious wake-ups; clearing the flag under the same lock uses up
    // exactly one opening.
    gate.opened.wait(lock, [&] { return gate.open; });
    gate.open = false;
}

void platform_gate_open(int id) {
    Gate& gate = gates[id];
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_one();
}

void platform_yield() { sched_yield(); }
