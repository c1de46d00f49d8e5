#pragma once
// What the widget classes and dialogs of the library share with each other and with the tests.
#include "ksmguig/widgets.h"
#include "rovuzu/rovuzu.h"

namespace ksmguig {

// The content area of a scroll container: its origin relative to the container's bottom-left
// corner (y-up; a content taller than the view starts below it) and its size.
void scont_content_rect(vcontainer *container, vrect *content);
// The common rule of g_scontainer and g_fcont after a change of the container's rectangle.
void scont_fit_content(vcontainer *container);
// The g_fcont reaction to a new focused item: the content scrolls by the least amount that
// shows the item.
void fcont_show_item(vcontainer *container, vdialogItem *item);

// The method of an object's class in the slot `index` of those that `owner` added (a subclass
// may override it).
template <class F> F added_method(const vobject *object, const vclass *owner, int index) {
    return vclassGet<F>(object->cls, vclassFirstAddedMethod(owner) + index);
}

// The list dialog of g_opmenu, once it is open (null otherwise), for tests.
vdialog *opmenu_open_dialog();

} // namespace ksmguig
