#pragma once
// Hand-over between threads: worker threads reach the GUI thread through a pool of 1,024 client
// events that the GUI thread fills beforehand; a worker takes one, fills in handler, data and
// priority and posts it; a 0.1 s timer of the GUI thread posts what workers queued, in the order
// they queued it. And pipes polled from the GUI thread every 0.1 s.
#include "rovuzu/rovuzu.h"

#include <cstdint>

// GUI thread, once the toolkit has started: creates the refill event, fills the pool and starts
// the post timer. 1, or 0 when the refill event cannot be created. Start-up calls it; calling it
// again does nothing more.
int g_setup_mtclient();
// Refills the pool when called in the GUI thread; nothing in a worker.
void g_add_events();
// Any thread: a client event from the pool (a worker waits, polling once a second, while the
// pool is empty), or null when none can be had in the GUI thread.
vevent *g_create_mtclient();
// Any thread: posts the event (a worker's goes through the queue).
void g_post_mtclient(vevent *ev);
void g_post_mtclient_time(vevent *ev); // dispatched by its time stamp

// Calls fn(arg) in the GUI thread as soon as possible (any thread); 1, or 0 when no client event
// could be had (a notice says so).
using g_send_data_func = void (*)(void *arg);
int g_send_data(void *arg, int priority, g_send_data_func fn);
int g_send_data_at(void *arg, int priority, g_send_data_func fn, std::uint32_t time_low,
                   std::uint32_t time_high);
int _g_send_data_handler(vevent *ev);

// Polls up to 20 pipe descriptors from the GUI thread; fn(fd) runs when one has data or the
// process behind it has ended (other than killed). Returns the descriptor, or -1 (with a
// message on the error stream) when 20 are registered already.
using g_input_func = void (*)(int fd);
int g_add_input(int fd, void *unused, g_input_func fn);
// 1, or -1 when the descriptor is not registered.
int g_remove_input(int fd);

namespace ksmguig {

// A client event for a caller that must not wait: one from the pool when it holds any, else a
// new one made directly (the toolkit allows that in any thread).
vevent *create_mtclient_nowait();

} // namespace ksmguig
