// Spinners (a number with up and down arrows) and combo boxes (a text with a list of choices).
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

using namespace rovuzu;

namespace {

// Gives null for a null spinner, one without a peer, or a peer whose widget is of another type, so
// callers can work on the record alone.
QSpinBox *spin_of(const vspinner *s) {
    return s && s->peer ? dynamic_cast<QSpinBox *>(s->peer->widget) : nullptr;
}

// The record is the master copy and the widget follows it. Signals are blocked because
// valueChanged would otherwise write back into the record and send vnotifyVALUE for a change the
// program made itself.
void spinner_apply(vspinner *s) {
    if (QSpinBox *w = spin_of(s)) {
        QSignalBlocker block(w);
        // The range goes in before the value because QSpinBox clamps a new value to its current
        // range: going from 0..100 to 200..300 with value 250, an earlier setValue would stop at
        // 100 and the new range would then lift it to 200.
        w->setRange(s->minimum, s->maximum);
        w->setSingleStep(s->step);
        w->setWrapping(s->wraps);
        w->setValue(s->value);
    }
}

void spinner_set_value(vobject *obj, int value) {
    auto *s = static_cast<vspinner *>(obj);
    // std::clamp needs minimum <= maximum, which spinner_load and vspinnerSetRange both uphold. In
    // a range of 0 to 100, a value of 130 is kept as 100.
    s->value = std::clamp(value, s->minimum, s->maximum);
    spinner_apply(s);
}

void spinner_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *s = static_cast<vspinner *>(obj);
    s->minimum = int(vresourceGetIntegerOr(templ, "Min", 0));
    // Crossed bounds are mended by lifting the upper one, which keeps the clamp below valid: Min
    // 10, Max 5 and Value 7 load as 10, 10 and 10.
    s->maximum = std::max(s->minimum, int(vresourceGetIntegerOr(templ, "Max", 100)));
    s->step = int(vresourceGetIntegerOr(templ, "Step", 1));
    s->wraps = vresourceGetIntegerOr(templ, "Wraps", 0) != 0;
    s->value =
        std::clamp(int(vresourceGetIntegerOr(templ, "Value", s->minimum)), s->minimum, s->maximum);
    spinner_apply(s);
}

void spinner_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *s = static_cast<vspinner *>(obj);
    auto put = [&](const char *k, long long v) {
        vresourceSetInteger(vresourceMake(templ, k, vresourceType::Integer), v);
    };
    put("Min", s->minimum);
    put("Max", s->maximum);
    put("Step", s->step);
    put("Value", s->value);
    // Written only when set, since loading takes a missing "Wraps" as 0.
    if (s->wraps)
        put("Wraps", 1);
}

void spinner_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vspinner *>(src);
    auto *d = static_cast<vspinner *>(dst);
    d->minimum = s->minimum;
    d->maximum = s->maximum;
    d->step = s->step;
    d->wraps = s->wraps;
    d->value = s->value;
    spinner_apply(d);
}

QComboBox *combo_of(const vcombobox *c) {
    return c && c->peer ? dynamic_cast<QComboBox *>(c->peer->widget) : nullptr;
}

// Rebuilds the choices and the text together. While the list is emptied and refilled the edit
// field changes too; with signals open, the editTextChanged handler would overwrite c->text before
// the last line here reads it.
void combo_apply(vcombobox *c) {
    QComboBox *w = combo_of(c);
    if (!w)
        return;
    QSignalBlocker block(w);
    w->clear();
    for (const auto &e : c->entries)
        w->addItem(QString::fromUtf8(e.c_str()));
    w->setEditText(QString::fromUtf8(c->text.c_str()));
}

void combo_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *c = static_cast<vcombobox *>(obj);
    // Emptied first, so that loading replaces older entries even when the template has no
    // "Entries".
    c->entries.clear();
    vresource *r;
    if (vresourceTestGet(templ, "Entries", &r))
        for (std::size_t k = 0; k < vresourceCountComponents(r); ++k)
            c->entries.emplace_back(vresourceGetString(vresourceGetNthComponent(r, k)));
    c->text = vresourceGetStringOr(templ, "Text", "");
    combo_apply(c);
}

void combo_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *c = static_cast<vcombobox *>(obj);
    vresource *e = vresourceMake(templ, "Entries", vresourceType::Array);
    for (const auto &s : c->entries)
        vresourceSetString(vresourceAppend(e, vresourceType::String), s.c_str());
    vresourceSetString(vresourceMake(templ, "Text", vresourceType::String), c->text.c_str());
}

void combo_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vcombobox *>(src);
    auto *d = static_cast<vcombobox *>(dst);
    d->entries = s->entries;
    d->text = s->text;
    combo_apply(d);
}

} // namespace

namespace rovuzu {
void make_extra_peer(vdialogItem *item) {
    vpeer *p = item->peer;
    if (item->cls->kind == vobjectKind::Spinner) {
        auto *s = static_cast<vspinner *>(item);
        auto *w = new Routed<QSpinBox>(p);
        // The handlers hold a bare pointer to the record, which therefore has to outlive the
        // widget; the connections themselves end with the widget, their context object.
        QObject::connect(w, &QSpinBox::valueChanged, w, [s](int v) {
            s->value = v;
            item_changed(s, vnotifyVALUE);
        });
        // Signals are blocked inside, so filling the new widget calls no handler although one is
        // connected already.
        spinner_apply(s);
    } else {
        auto *c = static_cast<vcombobox *>(item);
        auto *w = new Routed<QComboBox>(p);
        w->setEditable(true);
        // Text typed and confirmed with Enter is not added to the choices, which keeps the
        // widget's list equal to c->entries.
        w->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(w, &QComboBox::textActivated, w, [c](const QString &t) {
            c->text = t.toStdString();
            item_changed(c, vnotifyVALUE);
        });
        QObject::connect(w, &QComboBox::editTextChanged, w, [c](const QString &t) {
            c->text = t.toStdString();
            vdialogItemNotifyCode(c, nullptr, vnotifyTEXT_CHANGED);
        });
    }
}
} // namespace rovuzu

const vclass *vspinnerGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vspinner", vdialogGetDefaultItemClass(), vobjectKind::Spinner);
        vclassSet(k, vobjectLOAD, &spinner_load);
        vclassSet(k, vobjectSTORE, &spinner_store);
        vclassSet(k, vobjectCOPY, &spinner_copy);
        vclassSet(k, vcontrolSET_VALUE, &spinner_set_value);
        return k;
    }();
    return c;
}

const vclass *vcomboboxGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vcombobox", vdialogGetDefaultItemClass(), vobjectKind::ComboBox);
        vclassSet(k, vobjectLOAD, &combo_load);
        vclassSet(k, vobjectSTORE, &combo_store);
        vclassSet(k, vobjectCOPY, &combo_copy);
        return k;
    }();
    return c;
}

const vclass *vcomboboxGetPopdownClass() {
    static const vclass *c =
        builtin_class("vpopdowncombobox", vcomboboxGetDefaultClass(), vobjectKind::ComboBox);
    return c;
}

vspinner *vspinnerCreate() {
    return static_cast<vspinner *>(vdialogItemCreate(vspinnerGetDefaultClass()));
}
// Raises before anything is written, so a refused range leaves the spinner as it was. A value of
// 80 under a new range of 0 to 50 becomes 50, without a notify.
void vspinnerSetRange(vspinner *s, int minimum, int maximum) {
    if (maximum < minimum)
        vexRaise(vexKind::BadArgument, "a spinner's maximum is below its minimum");
    s->minimum = minimum;
    s->maximum = maximum;
    s->value = std::clamp(s->value, minimum, maximum);
    spinner_apply(s);
}
void vspinnerSetValue(vspinner *s, int value) {
    spinner_set_value(s, value);
}
int vspinnerGetValue(const vspinner *s) {
    return s->value;
}
void vspinnerSetStep(vspinner *s, int step) {
    s->step = step > 0 ? step : 1;
    spinner_apply(s);
}

vcombobox *vcomboboxCreate() {
    return static_cast<vcombobox *>(vdialogItemCreate(vcomboboxGetDefaultClass()));
}
void vcomboboxAppendEntry(vcombobox *c, const char *entry) {
    c->entries.emplace_back(entry ? entry : "");
    combo_apply(c);
}
void vcomboboxSetText(vcombobox *c, const char *text) {
    c->text = text ? text : "";
    combo_apply(c);
}
// The pointer leads into the record's own string and is good only until the text next changes,
// which the user's typing does as well.
const char *vcomboboxGetText(const vcombobox *c) {
    return c->text.c_str();
}
