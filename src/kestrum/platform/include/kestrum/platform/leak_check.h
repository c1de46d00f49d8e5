#pragma once
// The leak checker of sanitizer builds, told to look away from allocations that a library keeps
// for the life of the process or abandons in its own error path. Nothing in other builds.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KESTRUM_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KESTRUM_LEAK_CHECK)
#define KESTRUM_LEAK_CHECK 1
#endif
#ifdef KESTRUM_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace kestrum {

// The calling thread's allocations from now on are (true) or are no longer (false) checked for
// leaks; calls pair up, for code that a long jump leaves, where no object's end would run.
inline void leak_check_paused(bool paused) {
#ifdef KESTRUM_LEAK_CHECK
    if (paused)
        __lsan_disable();
    else
        __lsan_enable();
#else
    (void)paused;
#endif
}

// While one lives, the calling thread's allocations are not checked for leaks.
class LeakCheckPause {
  public:
    LeakCheckPause() { leak_check_paused(true); }
    ~LeakCheckPause() { leak_check_paused(false); }
    LeakCheckPause(const LeakCheckPause &) = delete;
    LeakCheckPause &operator=(const LeakCheckPause &) = delete;
};

} // namespace kestrum
