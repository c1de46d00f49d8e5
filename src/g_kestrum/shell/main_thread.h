#pragma once
// Running a function in the GUI thread on behalf of another thread, which waits for the result.
struct ksm_thread;
using main_thread_func = long (*)(long first, long second);
long call_on_main_thread(const void *caller, long argument, main_thread_func function);
long call_on_main_thread2(const void *caller, long first, long second, main_thread_func function);
