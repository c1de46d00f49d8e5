// The process's writable shared file mappings: how many are open and how often that changed.

#include "kestrum/platform/mapped_writes.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace kestrum::platform {

namespace {

// The set under the lock; its size and the count of changes also as atomics, read without it.
struct Writes {
    std::mutex lock;
    std::unordered_set<const void *> views;
    std::atomic<uint64_t> open{0}, changes{0};
};

Writes &writes() {
    static Writes *w = new Writes; // used until the very end of the process
    return *w;
}

} // namespace

void mapped_write_begin(const void *view) {
    Writes &w = writes();
    std::lock_guard<std::mutex> hold(w.lock);
    w.views.insert(view);
    w.open.store(w.views.size());
    w.changes.fetch_add(1);
}

void mapped_write_end(const void *view) {
    Writes &w = writes();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.views.erase(view) != 0) {
        w.open.store(w.views.size());
        w.changes.fetch_add(1);
    }
}

MappedWrites mapped_writes() {
    // A change is counted after the number of views is set: a reader that sees the count seen
    // before sees the open views of then or later.
    Writes &w = writes();
    const uint64_t changes = w.changes.load();
    return {w.open.load(), changes};
}

} // namespace kestrum::platform
