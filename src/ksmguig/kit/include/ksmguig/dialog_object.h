#pragma once
// The object of a dialog the program has one of at a time (a tool window built on first use):
// the dialog keeps it and destroys it with itself, and the program finds the dialog through it
// while the dialog lives; once the dialog is gone, or another of its kind has taken its place,
// `the()` answers the new one or null. GUI thread only.
#include "rovuzu/vwindow.h"
#include "rovuzu/vwindow_object.h"

#include <memory>

template <class T, class Dialog = vdialog> class g_single_dialog : public vwindowObject {
  public:
    explicit g_single_dialog(Dialog *d) : dialog(d) {}
    ~g_single_dialog() override {
        if (current_ == this)
            current_ = nullptr;
    }
    // Gives the dialog its object, which becomes the program's one; answers it (null for a null
    // dialog).
    template <class... Args> static T *adopt(Dialog *d, Args &&...args) {
        if (!d)
            return nullptr;
        T *made = vwindowAdopt(d, std::make_unique<T>(d, std::forward<Args>(args)...));
        current_ = made;
        return made;
    }
    // Destroys the object the dialog keeps (its dialog stays): the program no longer has one.
    static void release() {
        if (T *t = current_)
            vwindowReleaseObject(t->dialog, t);
    }
    static T *the() { return current_; }
    static Dialog *the_dialog() { return current_ ? current_->dialog : nullptr; }

    Dialog *const dialog;

  private:
    inline static T *current_ = nullptr;
};
