#pragma once
// Objects a window keeps for its client for as long as it lives: a dialog's object, holding the
// dialog's items and handed to its callbacks, is given to the dialog and destroyed with it (before
// its items), so that nothing of the dialog outlives it at file scope. A window may keep several,
// one of each type (a window whose parts are built by different files).
#include <memory>

struct vwindow;

struct vwindowObject {
    vwindowObject() = default;
    vwindowObject(const vwindowObject &) = delete;
    vwindowObject &operator=(const vwindowObject &) = delete;
    virtual ~vwindowObject() = default;
};

// The window takes the object and keeps it until it is destroyed; answers it.
vwindowObject *vwindowAdoptObject(vwindow *w, std::unique_ptr<vwindowObject> object);
// Each object the window keeps, in the order given, until `visit` answers one (null: none).
vwindowObject *vwindowFindObject(const vwindow *w, bool (*visit)(vwindowObject *));
// Destroys the object the window keeps (nothing when it keeps none such).
void vwindowReleaseObject(vwindow *w, vwindowObject *object);

template <class T> T *vwindowAdopt(vwindow *w, std::unique_ptr<T> object) {
    return static_cast<T *>(vwindowAdoptObject(w, std::move(object)));
}
// The window's object of that type (null when it keeps none, or for a null window).
template <class T> T *vwindowObjectOf(const vwindow *w) {
    return static_cast<T *>(
        vwindowFindObject(w, [](vwindowObject *o) { return dynamic_cast<T *>(o) != nullptr; }));
}
