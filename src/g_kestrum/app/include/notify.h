#pragma once
// Change notification: one application-wide list of listeners, each registered with a set of
// change flags. A specific flag implies the more general ones that contain it; the implication is
// added to what a listener registers, never to what is announced. GUI thread only.

enum : int {
    CHANGE_WINDOW = 0x1,
    CHANGE_WINDOW_SIZE = 0x2,
    CHANGE_PROCESSING_START = 0x4,
    CHANGE_PROCESSING_DONE = 0x8,
    CHANGE_ALGORITHM = 0x10,
    CHANGE_VIEW = 0x20,
    CHANGE_EXTENTS = 0x40,
    CHANGE_POINTER = 0x100,
    CHANGE_DIGITIZER = 0x200,
    CHANGE_ANNOTATION = 0x400,
    CHANGE_LAYERS = 0x800,
    CHANGE_SURFACE = 0x1000,
    CHANGE_LAYER = 0x2000,
    CHANGE_LAYER_TYPE = 0x4000,
    CHANGE_DATASET = 0x8000,
    CHANGE_TRANSFORM_SELECTED = 0x10000,
    CHANGE_TRANSFORM = 0x20000,
    CHANGE_KERNEL_SELECTED = 0x40000,
    CHANGE_KERNEL = 0x80000,
    CHANGE_FORMULA = 0x100000,
    CHANGE_SUN_ANGLE = 0x200000,
    CHANGE_WINDOW_CLOSING = 0x800000,
};

using notify_callback = void (*)(int flag, void *data);

// The registered flags with every flag they imply.
int notify_expand_flags(int flags);
// Non-zero flags register the callback (replacing the flags of an earlier registration, which
// keeps its place); 0 removes it.
void notify_register(int flags, notify_callback callback);
// Announces with refresh of the current image window, or to the listeners only.
void notify_change(int flag, void *data);
void notify_change_no_refresh(int flag, void *data);
void notify_dispatch(int flag, void *data, bool refresh);
// Empties the list; nothing is called afterwards until a listener registers again.
void notify_free();
// The number of registered listeners (for tests).
int notify_listener_count();
// Hears every announcement before the listeners (for tests; null removes it).
void notify_set_observer(void (*observer)(int flag, bool refresh));
// How the current image window is refreshed, before the listeners hear it, for an announcement
// that brings a refresh (the flag says which change): registered by the shell, which owns the
// windows' canvases; until one is, nothing is refreshed. Answers the one it replaces.
using notify_refresh = void (*)(int flag);
notify_refresh notify_set_refresh(notify_refresh refresh);
