// Labels, buttons, image buttons, toggles, exclusive groups and text items.
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vimage.h"
#include "rovuzu/vitems.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace rovuzu {
// Peer makers for the item kinds that make_item_peer does not build itself; it calls them with
// item->peer already set, and a maker may leave the peer without a widget.
void make_list_peer(vdialogItem *item);
void make_other_peer(vdialogItem *item);
void make_extra_peer(vdialogItem *item);
// Reports a change of text to the item's notify without an event and without the command that
// item_changed issues, so typing in a tagged field does not run its command at each key.
void activate_text(vtextitem *t, int code);
} // namespace rovuzu

using namespace rovuzu;

namespace {

// Items centre their text vertically unless told otherwise.
Qt::Alignment qt_align(int justification) {
    return qt_alignment(justification, Qt::AlignVCenter);
}

// Shared end of a button press and of a toggle change: both count as a user's change, so the
// notify runs first and then the command named by the item's tag.
void activate(vdialogItem *item, int code) {
    rovuzu::item_changed(item, code);
}

// Puts the image for the button's present state on its native widget. The disabled image is used
// only while the button is disabled and has one; otherwise the normal image stays. Without a peer,
// or when the widget is not a QPushButton (toggles are check boxes or radio buttons), nothing
// happens, so callers need not test for it.
void button_show_image(vbutton *b) {
    auto *w = dynamic_cast<QPushButton *>(b->peer ? b->peer->widget : nullptr);
    if (!w)
        return;
    vimage *img = !b->enabled && b->disabledImage ? b->disabledImage : b->image;
    if (img) {
        w->setIcon(QIcon(QPixmap::fromImage(qt_image(img))));
        // Qt scales an icon down to the style's icon size unless told otherwise, so the size is
        // set to that of the image.
        w->setIconSize(QSize(vimageGetWidth(img), vimageGetHeight(img)));
    } else {
        w->setIcon(QIcon());
    }
}

void toggle_changed(vtoggle *t, bool on);

} // namespace

// Carries a changed title to whatever native widget shows one. Check boxes, radio buttons and push
// buttons share the QAbstractButton branch; other widgets are only repainted. An item without a
// peer or widget passes through untouched, because each cast of a null pointer gives null.
void rovuzu_item_title_changed(vdialogItem *item) {
    QWidget *w = item->peer ? item->peer->widget : nullptr;
    QString title = QString::fromUtf8(item->title.c_str());
    if (auto *l = dynamic_cast<QLabel *>(w))
        l->setText(title);
    else if (auto *b = dynamic_cast<QAbstractButton *>(w))
        b->setText(title);
    else if (auto *g = dynamic_cast<QGroupBox *>(w))
        g->setTitle(title);
    else if (w)
        w->update();
}

// Must run after item->enabled has changed, since button_show_image picks the image from that
// field.
void rovuzu_item_enabled_changed(vdialogItem *item) {
    if (auto *b = dynamic_cast<vbutton *>(item))
        button_show_image(b);
}

namespace {

// --- labels -----------------------------------------------------------------------------------
void label_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *l = static_cast<vlabel *>(obj);
    l->justification = int(vresourceGetIntegerOr(templ, "Justify", 0));
    if (auto *w = dynamic_cast<QLabel *>(l->peer->widget)) {
        w->setText(QString::fromUtf8(l->title.c_str()));
        w->setAlignment(qt_align(l->justification));
    }
}
void label_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *l = static_cast<vlabel *>(obj);
    // Left out when 0, the value label_load assumes for a missing entry; the other store functions
    // here leave out their defaults in the same way.
    if (l->justification)
        vresourceSetInteger(vresourceMake(templ, "Justify", vresourceType::Integer),
                            l->justification);
}
void label_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    static_cast<vlabel *>(dst)->justification = static_cast<vlabel *>(src)->justification;
    rovuzu_item_title_changed(static_cast<vdialogItem *>(dst));
}

// --- buttons ----------------------------------------------------------------------------------
void release_images(vbutton *b) {
    if (b->ownsImages) {
        vimageDestroy(b->image);
        vimageDestroy(b->disabledImage);
    }
    b->image = b->disabledImage = nullptr;
    b->ownsImages = false;
}

// The images go first, while the button's fields are still there to be read; the base destroy
// comes last.
void button_destroy(vobject *obj) {
    release_images(static_cast<vbutton *>(obj));
    item_base_destroy(obj);
}
void button_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *b = static_cast<vbutton *>(obj);
    b->isDefault = vresourceGetIntegerOr(templ, "Default", 0) != 0;
    b->autoDefault = vresourceGetIntegerOr(templ, "AutoDefault", 1) != 0;
    vresource *r;
    // A button can be loaded when it already holds images, so the old pair is let go before the
    // pointers are overwritten.
    release_images(b);
    if (vresourceTestGet(templ, "Image", &r))
        b->image = vimageLoad(r);
    if (vresourceTestGet(templ, "DisabledImage", &r))
        b->disabledImage = vimageLoad(r);
    // Images made from the resource belong to the button. With neither entry present the flag
    // stays false, and there is nothing to destroy later.
    b->ownsImages = b->image || b->disabledImage;
    rovuzu_item_title_changed(b);
    button_show_image(b);
    if (auto *w = dynamic_cast<QPushButton *>(b->peer->widget)) {
        w->setDefault(b->isDefault);
        // Left to Qt otherwise: in a dialog every push button takes Return when it has the focus,
        // and the first of them takes it from a field too.
        if (!b->autoDefault)
            w->setAutoDefault(false);
    }
}
void button_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *b = static_cast<vbutton *>(obj);
    if (b->isDefault)
        vresourceSetInteger(vresourceMake(templ, "Default", vresourceType::Integer), 1);
    if (!b->autoDefault)
        vresourceSetInteger(vresourceMake(templ, "AutoDefault", vresourceType::Integer), 0);
    if (b->image)
        vimageStore(b->image, vresourceMake(templ, "Image", vresourceType::Image));
    if (b->disabledImage)
        vimageStore(b->disabledImage, vresourceMake(templ, "DisabledImage", vresourceType::Image));
}
// Copies a button over an existing one. Owned images are cloned, so that source and copy can be
// destroyed in either order; borrowed ones are shared as pointers and must outlive both buttons.
void button_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vbutton *>(src);
    auto *d = static_cast<vbutton *>(dst);
    release_images(d);
    d->ownsImages = s->ownsImages;
    d->image = s->ownsImages ? vimageClone(s->image) : s->image;
    d->disabledImage = s->ownsImages ? vimageClone(s->disabledImage) : s->disabledImage;
    d->isDefault = s->isDefault;
    d->autoDefault = s->autoDefault;
    if (auto *w = dynamic_cast<QPushButton *>(d->peer ? d->peer->widget : nullptr))
        w->setAutoDefault(s->autoDefault);
    rovuzu_item_title_changed(d);
    button_show_image(d);
}

// --- toggles ----------------------------------------------------------------------------------
void toggle_load(vobject *obj, vresource *templ) {
    button_load(obj, templ);
    auto *t = static_cast<vtoggle *>(obj);
    vtoggleSetValue(t, int(vresourceGetIntegerOr(templ, "Value", 0)));
}
void toggle_store(vobject *obj, vresource *templ) {
    button_store(obj, templ);
    auto *t = static_cast<vtoggle *>(obj);
    vresourceSetInteger(vresourceMake(templ, "Value", vresourceType::Integer), t->value);
}
void toggle_copy(vobject *src, vobject *dst) {
    button_copy(src, dst);
    vtoggleSetValue(static_cast<vtoggle *>(dst), static_cast<vtoggle *>(src)->value);
}
// The toggles' SET_VALUE method: any value other than 0 is kept as 1, so 5 is stored and read back
// as 1. It leaves the other toggles of the group alone; that is the work of toggle_changed.
void toggle_set_value(vobject *obj, int value) {
    auto *t = static_cast<vtoggle *>(obj);
    t->value = value ? 1 : 0;
    if (auto *w = dynamic_cast<QAbstractButton *>(t->peer ? t->peer->widget : nullptr)) {
        // setChecked emits toggled, which is connected to toggle_changed. Without the block a
        // value set by the program would be reported as a user's change, and clearing the other
        // toggles of a group would notify for each of them.
        QSignalBlocker block(w);
        w->setChecked(t->value != 0);
    }
}

// Handles a switch made by the user or by vbuttonPress: updates the value, clears the rest of the
// group, then notifies for this toggle alone. The toggles it clears change silently, so a notify
// that needs the whole group has to read their values.
void toggle_changed(vtoggle *t, bool on) {
    if (t->radio && !on && t->value) {
        // A radio toggle is switched off only by another one of its group.
        toggle_set_value(t, 1);
        return;
    }
    t->value = on ? 1 : 0;
    // In an exclusive container, any other toggle that is on gets cleared. Elsewhere a radio
    // toggle clears only the radio toggles of the same container: with radios A and B and check
    // box C all in one plain box, switching B on clears A and leaves C.
    if (on && t->container && (t->container->exclusive || t->radio)) {
        for (auto *i : t->container->items)
            if (auto *o = dynamic_cast<vtoggle *>(i);
                o && o != t && o->value && (t->container->exclusive || o->radio))
                toggle_set_value(o, 0);
    }
    activate(t, vnotifyVALUE);
}

// --- text items -------------------------------------------------------------------------------
class TextView : public Routed<QPlainTextEdit> {
  public:
    using Routed<QPlainTextEdit>::Routed;
};

// Brings the native widget in line with the item's fields, whichever of the two widget kinds it
// has. Setters change a field and then call this; it is harmless to call again, and with signals
// blocked it causes no notify.
void text_apply(vtextitem *t) {
    QWidget *w = t->peer ? t->peer->widget : nullptr;
    if (auto *e = dynamic_cast<QLineEdit *>(w)) {
        QSignalBlocker block(e);
        // The text is set only when it differs, because setText and setPlainText move the cursor
        // and discard the undo history; changing just the editable flag would otherwise disturb
        // someone's editing.
        if (e->text().toUtf8() != QByteArray(t->text.c_str()))
            e->setText(QString::fromUtf8(t->text.c_str()));
        e->setReadOnly(!t->editable || t->isStatic);
        e->setFrame(!t->isStatic);
        e->setAlignment(qt_align(t->justification));
        e->setFocusPolicy(t->isStatic ? Qt::NoFocus : Qt::StrongFocus);
    } else if (auto *p = dynamic_cast<QPlainTextEdit *>(w)) {
        QSignalBlocker block(p);
        if (p->toPlainText().toUtf8() != QByteArray(t->text.c_str()))
            p->setPlainText(QString::fromUtf8(t->text.c_str()));
        p->setReadOnly(!t->editable || t->isStatic);
    }
}

void text_connect(vtextitem *t);

// Replaces the native widget when an item turns from one line to several or back, since the two
// need different Qt classes. The item and its peer stay, so pointers to them remain good, but a
// QWidget pointer taken earlier from this item does not.
void text_make_widget(vtextitem *t) {
    vpeer *p = t->peer;
    // Read before the old widget is deleted, so that the new one can take its place under the same
    // parent.
    QWidget *parent = p->widget ? p->widget->parentWidget() : nullptr;
    delete p->widget;
    p->widget = nullptr;
    p->inner = nullptr;
    if (t->multiLine)
        new TextView(p);
    else
        new Routed<QLineEdit>(p);
    if (parent)
        p->widget->setParent(parent);
    // The connections went with the old widget and are made anew. The new widget is then filled
    // from the fields, which hold the text and flags across the exchange.
    text_connect(t);
    text_apply(t);
    sync_item_widget(t);
    apply_item_geometry(t);
}

// Ties the widget's signals to the item. The widget is also the context object of each connection,
// so the functions holding the plain pointer t are disconnected when the widget is deleted.
void text_connect(vtextitem *t) {
    QWidget *w = t->peer->widget;
    if (auto *e = dynamic_cast<QLineEdit *>(w)) {
        // textEdited is emitted for the user's edits and not for setText, unlike textChanged.
        QObject::connect(e, &QLineEdit::textEdited, e, [t](const QString &s) {
            t->text = s.toStdString();
            activate_text(t, vnotifyTEXT_CHANGED);
        });
        // Return commits as a user's change: the notify gets an event and the item's command is
        // issued. Leaving the field, in text_focus_lose, only notifies.
        QObject::connect(e, &QLineEdit::returnPressed, e, [t] {
            t->committedText = t->text;
            rovuzu::item_changed(t, vnotifyCOMMIT);
        });
        QObject::connect(e, &QLineEdit::selectionChanged, e, [t, e] {
            long s = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            t->selStart = s;
            t->selEnd = s + e->selectedText().toUtf8().size();
            vdialogItemNotifyCode(t, nullptr, vnotifyTEXT_SELECTION);
        });
    } else if (auto *p = dynamic_cast<QPlainTextEdit *>(w)) {
        // QPlainTextEdit has no signal for user edits alone, so textChanged also reports changes
        // by the program. Code here that alters the view's text therefore blocks its signals
        // first.
        QObject::connect(p, &QPlainTextEdit::textChanged, p, [t, p] {
            t->text = p->toPlainText().toStdString();
            activate_text(t, vnotifyTEXT_CHANGED);
        });
    }
}

// Lets the Qt widget handle the pending event first, so that the notify finds it already updated,
// then reports the commit. The code is sent whether or not the text changed; committedText still
// holds the text from the last focus gain or Return for comparison. Static items do not commit.
int text_focus_lose(vobject *obj, vevent *ev) {
    auto *t = static_cast<vtextitem *>(obj);
    vpeer *p = t->peer;
    if (p && p->pending)
        p->pw->baseEvent(p->pending);
    if (!t->isStatic)
        vdialogItemNotifyCode(t, ev, vnotifyCOMMIT);
    return 1;
}

// After Qt has handled the event, records the item as its dialog's focus and remembers the text as
// it was before editing. Both are done before the notify, which may read them.
int text_focus_acquire(vobject *obj, vevent *ev) {
    auto *t = static_cast<vtextitem *>(obj);
    vpeer *p = t->peer;
    if (p && p->pending)
        p->pw->baseEvent(p->pending);
    if (t->dialog)
        t->dialog->focus = t;
    t->committedText = t->text;
    vdialogItemNotifyCode(t, ev, vnotifyFOCUS_GAINED);
    return 1;
}

void text_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *t = static_cast<vtextitem *>(obj);
    t->text = vresourceGetStringOr(templ, "Text", "");
    t->editable = vresourceGetIntegerOr(templ, "Editable", 1) != 0;
    t->isStatic = vresourceGetIntegerOr(templ, "Static", 0) != 0;
    t->justification = int(vresourceGetIntegerOr(templ, "Justify", 0));
    // The default is the item's present mode, not 0, so an item of the text view class stays
    // multi-line when its template does not mention it.
    bool multi = vresourceGetIntegerOr(templ, "MultiLine", t->multiLine) != 0;
    if (multi != t->multiLine) {
        t->multiLine = multi;
        // The widget is rebuilt only when the mode really changes; the fields read above are
        // already in place for it.
        text_make_widget(t);
    }
    text_apply(t);
}
void text_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *t = static_cast<vtextitem *>(obj);
    vresourceSetString(vresourceMake(templ, "Text", vresourceType::String), t->text.c_str());
    if (!t->editable)
        vresourceSetInteger(vresourceMake(templ, "Editable", vresourceType::Integer), 0);
    if (t->isStatic)
        vresourceSetInteger(vresourceMake(templ, "Static", vresourceType::Integer), 1);
    if (t->multiLine)
        vresourceSetInteger(vresourceMake(templ, "MultiLine", vresourceType::Integer), 1);
    if (t->justification)
        vresourceSetInteger(vresourceMake(templ, "Justify", vresourceType::Integer),
                            t->justification);
}
// The copy may be of another mode than its source, in which case its widget is rebuilt after the
// fields are copied, as in text_load.
void text_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vtextitem *>(src);
    auto *d = static_cast<vtextitem *>(dst);
    d->text = s->text;
    d->editable = s->editable;
    d->isStatic = s->isStatic;
    d->justification = s->justification;
    if (d->multiLine != s->multiLine) {
        d->multiLine = s->multiLine;
        text_make_widget(d);
    }
    text_apply(d);
}

} // namespace

namespace rovuzu {
void activate_text(vtextitem *t, int code) {
    vdialogItemNotifyCode(t, nullptr, code);
}

// A user's change of an item: its notify, then the command named by its tag, if any.
void item_changed(vdialogItem *item, int code) {
    vevent ev;
    ev.target = item;
    ev.time = veventGetCurrentTime();
    vdialogItemNotifyCode(item, &ev, code);
    if (item->tag)
        vcommandIssueNamed(item, item->tag);
}

// Creates the native side of an item according to its class's kind. The widget registers itself in
// the peer it is given, which is why the results of some new expressions are not kept.
void make_item_peer(vdialogItem *item) {
    vpeer *p = new vpeer;
    p->owner = item;
    // Set before any widget is made, because text_connect and the other makers find the peer
    // through the item.
    item->peer = p;
    switch (item->cls->kind) {
    case vobjectKind::Label: {
        auto *w = new Routed<QLabel>(p);
        w->setText(QString::fromUtf8(item->title.c_str()));
        break;
    }
    case vobjectKind::Button: {
        auto *w = new Routed<QPushButton>(p);
        QObject::connect(w, &QPushButton::clicked, w, [item] { activate(item, vnotifyACTIVATE); });
        break;
    }
    case vobjectKind::Toggle: {
        auto *t = static_cast<vtoggle *>(item);
        QAbstractButton *w;
        // Radio buttons and check boxes share the kind Toggle, so the class decides between them,
        // and classes derived from the radio class count as radio too. The radio flag set here is
        // what toggle_changed and vbuttonPress go by.
        if (t->cls == vtoggleGetRadioClass() || vclassIsKindOf(t->cls, vtoggleGetRadioClass())) {
            t->radio = true;
            w = new Routed<QRadioButton>(p);
            // Qt would otherwise make radio buttons under one parent exclusive by itself. Here
            // toggle_changed does this from the item list, keeping the value fields and the
            // widgets together.
            static_cast<QRadioButton *>(w)->setAutoExclusive(false);
        } else {
            w = new Routed<QCheckBox>(p);
        }
        QObject::connect(w, &QAbstractButton::toggled, w, [t](bool on) { toggle_changed(t, on); });
        break;
    }
    case vobjectKind::TextItem: {
        auto *t = static_cast<vtextitem *>(item);
        // Text fields and text views also share one kind; the class picks the starting mode, which
        // a template or vtextitemSetMultiLine can change later.
        if (vclassIsKindOf(t->cls, vtextviewGetDefaultClass()))
            t->multiLine = true;
        if (t->multiLine)
            new TextView(p);
        else
            new Routed<QLineEdit>(p);
        text_connect(t);
        break;
    }
    case vobjectKind::ListView:
        make_list_peer(item);
        break;
    case vobjectKind::Spinner:
    case vobjectKind::ComboBox:
        make_extra_peer(item);
        break;
    default:
        make_other_peer(item);
        break;
    }
    // A maker may leave no widget. One that exists starts hidden, at the item's size, until its
    // window places and shows it.
    if (p->widget) {
        p->widget->resize(item->rect.w, item->rect.h);
        p->widget->hide();
    }
}
} // namespace rovuzu

// --- classes ----------------------------------------------------------------------------------

const vclass *vlabelGetDefaultClass() {
    // Built once, at the first call, and shared afterwards. The class functions below follow the
    // same pattern, so classes come into being in the order they are needed, each after its base.
    static const vclass *c = [] {
        vclass *k = builtin_class("vlabel", vdialogGetDefaultItemClass(), vobjectKind::Label);
        vclassSet(k, vobjectLOAD, &label_load);
        vclassSet(k, vobjectSTORE, &label_store);
        vclassSet(k, vobjectCOPY, &label_copy);
        return k;
    }();
    return c;
}

const vclass *vbuttonGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vbutton", vdialogGetDefaultItemClass(), vobjectKind::Button);
        vclassSet(k, vobjectDESTROY, &button_destroy);
        vclassSet(k, vobjectLOAD, &button_load);
        vclassSet(k, vobjectSTORE, &button_store);
        vclassSet(k, vobjectCOPY, &button_copy);
        return k;
    }();
    return c;
}

const vclass *vbuttonGetImageClass() {
    // Adds no methods to the plain button: the separate class serves to tell image buttons apart,
    // while load, store, copy and destroy are those of its base.
    static const vclass *c =
        builtin_class("vimagebutton", vbuttonGetDefaultClass(), vobjectKind::Button);
    return c;
}

const vclass *vtoggleGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vtoggle", vbuttonGetDefaultClass(), vobjectKind::Toggle);
        vclassSet(k, vobjectLOAD, &toggle_load);
        vclassSet(k, vobjectSTORE, &toggle_store);
        vclassSet(k, vobjectCOPY, &toggle_copy);
        // Only toggles among the classes built here have this method; vtoggleSetValue looks it up
        // through the class.
        vclassSet(k, vcontrolSET_VALUE, &toggle_set_value);
        return k;
    }();
    return c;
}

const vclass *vtoggleGetRadioClass() {
    // Differs from its base only by identity, which make_item_peer tests to choose the widget and
    // set the radio flag.
    static const vclass *c =
        builtin_class("vradiobutton", vtoggleGetDefaultClass(), vobjectKind::Toggle);
    return c;
}

const vclass *vtextitemGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vtextitem", vdialogGetDefaultItemClass(), vobjectKind::TextItem);
        vclassSet(k, vobjectLOAD, &text_load);
        vclassSet(k, vobjectSTORE, &text_store);
        vclassSet(k, vobjectCOPY, &text_copy);
        vclassSet(k, vobjectFOCUS_LOSE, &text_focus_lose);
        vclassSet(k, vobjectFOCUS_ACQUIRE, &text_focus_acquire);
        return k;
    }();
    return c;
}

const vclass *vtextviewGetDefaultClass() {
    static const vclass *c =
        builtin_class("vtextview", vtextitemGetDefaultClass(), vobjectKind::TextItem);
    return c;
}

// --- operations -------------------------------------------------------------------------------

vbutton *vbuttonCreate() {
    return static_cast<vbutton *>(vdialogItemCreate(vbuttonGetDefaultClass()));
}
vbutton *vbuttonCreateImage() {
    return static_cast<vbutton *>(vdialogItemCreate(vbuttonGetImageClass()));
}
// A caller's image replaces those of the resource, which go.
void vbuttonSetImage(vbutton *b, vimage *image) {
    release_images(b);
    b->image = image;
    button_show_image(b);
}
void vbuttonSetDisabledImage(vbutton *b, vimage *image) {
    // A caller's normal image is kept, but one loaded from a resource is about to be destroyed by
    // release_images and must not be put back.
    vimage *enabled = b->ownsImages ? nullptr : b->image;
    release_images(b);
    b->image = enabled;
    b->disabledImage = image;
    button_show_image(b);
}
vimage *vbuttonGetImage(const vbutton *b) {
    return b ? b->image : nullptr;
}
// Presses a button from the program with the same effects as a click, notify and command included;
// a null or disabled button does nothing.
void vbuttonPress(vbutton *b) {
    if (!b || !b->enabled)
        return;
    if (auto *t = dynamic_cast<vtoggle *>(b)) {
        // A radio toggle can only be pressed on, while a check box flips. Setting the value is
        // silent, so toggle_changed is called by hand, once, to clear the group and notify;
        // pressing a radio toggle that is already on therefore notifies again.
        bool on = t->radio ? true : !t->value;
        toggle_set_value(t, on);
        toggle_changed(t, on);
        return;
    }
    activate(b, vnotifyACTIVATE);
}

// Changes only the pressed look; no click follows, so neither notify nor command runs.
void vbuttonSetHilite(vbutton *b, vbool on) {
    if (auto *w = dynamic_cast<QAbstractButton *>(b && b->peer ? b->peer->widget : nullptr))
        w->setDown(on != 0);
}

vtoggle *vtoggleCreate() {
    return static_cast<vtoggle *>(vdialogItemCreate(vtoggleGetDefaultClass()));
}
// Sets the value without a notify and without clearing others in an exclusive group. To act as the
// user would, call vbuttonPress.
void vtoggleSetValue(vtoggle *t, int value) {
    if (auto m = vobjectMethod<vcontrolValueMethod>(t, vcontrolSET_VALUE))
        m(t, value);
}
int vtoggleGetValue(const vtoggle *t) {
    return t ? t->value : 0;
}

vcontainer *vexclusiveCreate() {
    return static_cast<vcontainer *>(vdialogItemCreate(vexclusiveGetDefaultClass()));
}
// Looks at the group's own items, not inside nested containers, and answers the first toggle that
// is on in list order, or null when none is.
vtoggle *vexclusiveGetSelected(const vcontainer *group) {
    for (auto *i : group->items)
        if (auto *t = dynamic_cast<vtoggle *>(i); t && t->value)
            return t;
    return nullptr;
}

vtextitem *vtextitemCreate() {
    return static_cast<vtextitem *>(vdialogItemCreate(vtextitemGetDefaultClass()));
}
vtextitem *vtextviewCreate() {
    return static_cast<vtextitem *>(vdialogItemCreate(vtextviewGetDefaultClass()));
}
// Replaces the whole text without a notify; null counts as empty text.
void vtextitemSetText(vtextitem *t, const char *text) {
    t->text = text ? text : "";
    t->selStart = t->selEnd = 0;
    text_apply(t);
}
const char *vtextitemGetText(const vtextitem *t) {
    return t ? t->text.c_str() : "";
}

// The whole text has to be a number, apart from spaces before it and spaces or tabs after it:
// "12.5 " gives 12.5, while "12x" stops at the x and raises BadArgument.
double vtextitemGetTextAsFloat(const vtextitem *t) {
    const char *s = vtextitemGetText(t);
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an earlier ERANGE
    // would make a good number fail.
    errno = 0;
    double v = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == s || !end || *end || errno == ERANGE)
        vexRaise(vexKind::BadArgument, std::string("not a number: ") + s);
    return v;
}

long vtextitemGetTextAsInt(const vtextitem *t) {
    const char *s = vtextitemGetText(t);
    char *end = nullptr;
    errno = 0;
    // Always base 10: "010" is 10, and "0x10" stops at the x and raises, as "1.5" does at the
    // point. A number too large for a long raises through ERANGE.
    long v = std::strtol(s, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == s || !end || *end || errno == ERANGE)
        vexRaise(vexKind::BadArgument, std::string("not a whole number: ") + s);
    return v;
}

void vtextitemSetEditable(vtextitem *t, vbool editable) {
    t->editable = editable != 0;
    text_apply(t);
}
void vtextitemSetStatic(vtextitem *t, vbool isStatic) {
    t->isStatic = isStatic != 0;
    text_apply(t);
}
void vtextitemSetJustification(vtextitem *t, int justification) {
    t->justification = justification;
    text_apply(t);
}
// Does nothing when the mode is already right, which spares the widget with its cursor and undo
// history.
void vtextitemSetMultiLine(vtextitem *t, vbool multi) {
    if (t->multiLine == (multi != 0))
        return;
    t->multiLine = multi != 0;
    text_make_widget(t);
}

void vtextitemSetSelection(vtextitem *t, long start, long end) {
    long n = long(t->text.size());
    // Both ends are brought into 0..n, and the end is never before the start. For a text of 5
    // bytes, -3 and 9 become 0 and 5, and 4 and 2 become an empty selection at 4.
    start = start < 0 ? 0 : (start > n ? n : start);
    end = end < start ? start : (end > n ? n : end);
    t->selStart = start;
    t->selEnd = end;
    QWidget *w = t->peer ? t->peer->widget : nullptr;
    // Offsets are bytes of the UTF-8 text; the widgets count characters.
    auto chars = [&](long bytes) {
        // For the text "aé", 3 bytes long, byte offset 3 gives 2 characters. Offsets have to fall
        // between characters; one inside a character would decode half of it and miscount.
        return int(QString::fromUtf8(t->text.c_str(), int(bytes)).size());
    };
    if (auto *e = dynamic_cast<QLineEdit *>(w)) {
        QSignalBlocker block(e);
        // QLineEdit takes a start and a length, not two positions.
        e->setSelection(chars(start), chars(end) - chars(start));
    } else if (auto *p = dynamic_cast<QPlainTextEdit *>(w)) {
        QSignalBlocker block(p);
        QTextCursor c = p->textCursor();
        c.setPosition(chars(start));
        c.setPosition(chars(end), QTextCursor::KeepAnchor);
        p->setTextCursor(c);
    }
}

// Answers byte offsets into the UTF-8 text, the reverse of the conversion in
// vtextitemSetSelection. The widget is asked first, since the user may have moved the cursor; the
// stored fields serve only an item without a text widget. Without a selection both outputs are the
// cursor's place.
void vtextitemGetSelection(const vtextitem *t, long *start, long *end) {
    QWidget *w = t->peer ? t->peer->widget : nullptr;
    if (auto *p = dynamic_cast<QPlainTextEdit *>(w)) {
        QTextCursor c = p->textCursor();
        QString all = p->toPlainText();
        *start = long(all.left(c.selectionStart()).toUtf8().size());
        *end = long(all.left(c.selectionEnd()).toUtf8().size());
        return;
    }
    if (auto *e = dynamic_cast<QLineEdit *>(w)) {
        QString all = e->text();
        // QLineEdit answers -1 as the selection start when nothing is selected, so the cursor
        // position is used then.
        int s = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int len = e->hasSelectedText() ? int(e->selectedText().size()) : 0;
        *start = long(all.left(s).toUtf8().size());
        *end = long(all.left(s + len).toUtf8().size());
        return;
    }
    *start = t->selStart;
    *end = t->selEnd;
}

void vtextitemSelectAll(vtextitem *t) {
    vtextitemSetSelection(t, 0, long(t->text.size()));
}

// Replaces the selected bytes, or inserts at the cursor when nothing is selected. With "abcdef",
// selection 2 to 4 and "X", the text becomes "abXef" and the cursor stands at 3, after the
// insertion.
void vtextitemReplaceSelection(vtextitem *t, const char *text) {
    long s, e;
    vtextitemGetSelection(t, &s, &e);
    std::string ins = text ? text : "";
    t->text.replace(std::size_t(s), std::size_t(e - s), ins);
    text_apply(t);
    // Comes after text_apply, because setting the widget's text moves its cursor and the offsets
    // are counted in the new text.
    vtextitemSetSelection(t, s + long(ins.size()), s + long(ins.size()));
}

void vtextitemAppendText(vtextitem *t, const char *text) {
    const std::string add = text ? text : "";
    t->text += add;
    // A text view takes only the new text: a log that grows line by line stays linear.
    if (auto *p = dynamic_cast<QPlainTextEdit *>(t->peer ? t->peer->widget : nullptr)) {
        // With the signal through, the handler in text_connect would read the whole document back
        // into t->text at each append, and notify.
        QSignalBlocker block(p);
        // A cursor of its own edits the document in place of the view's. Bringing the new text
        // into sight is left to vtextitemScrollToEnd.
        QTextCursor c(p->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QString::fromUtf8(add.data(), qsizetype(add.size())));
        return;
    }
    text_apply(t);
}

// Removes the first count bytes, for instance to keep a growing log short. A count beyond the text
// empties it; 0 or less does nothing. The cut has to fall between characters.
void vtextitemDeleteFront(vtextitem *t, long count) {
    if (count <= 0)
        return;
    const std::size_t n = std::min(std::size_t(count), t->text.size());
    // Counted before the erase, while the bytes are still there. For "é", a line break and "abc",
    // a count of 3 bytes is 2 characters, and "abc" remains in both the field and the document.
    const qsizetype chars = QString::fromUtf8(t->text.data(), qsizetype(n)).size();
    t->text.erase(0, n);
    if (auto *p = dynamic_cast<QPlainTextEdit *>(t->peer ? t->peer->widget : nullptr)) {
        QSignalBlocker block(p);
        QTextCursor c(p->document());
        c.setPosition(0);
        c.setPosition(int(chars), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        return;
    }
    text_apply(t);
}

// Scrolls by moving the cursor to the end, so a selection the user had made is lost.
void vtextitemScrollToEnd(vtextitem *t) {
    if (auto *p = dynamic_cast<QPlainTextEdit *>(t->peer ? t->peer->widget : nullptr))
        p->moveCursor(QTextCursor::End);
    else if (auto *e = dynamic_cast<QLineEdit *>(t->peer ? t->peer->widget : nullptr))
        e->end(false);
}
