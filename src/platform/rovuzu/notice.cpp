// Notices: small non-blocking windows with a text and up to three buttons.
#include "rovuzu/vnotice.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vitems.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

vname tag_text() {
    return vnameInternGlobal("notice_text");
}
vname tag_ok() {
    return vnameInternGlobal("notice_ok");
}
vname tag_no() {
    return vnameInternGlobal("notice_no");
}
vname tag_cancel() {
    return vnameInternGlobal("notice_cancel");
}

vnotice *notice_of(vdialogItem *item) {
    return dynamic_cast<vnotice *>(item->dialog);
}

void button_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    vnotice *n = notice_of(item);
    if (!n)
        return;
    int answer = item->tag == tag_ok()   ? vnoticeOK
                 : item->tag == tag_no() ? vnoticeNO
                                         : vnoticeCANCEL;
    vnoticeAnswer(n, answer);
}

void layout(vnotice *n) {
    QFontMetrics fm(rovuzu::qt_font(n->font));
    QRect text = fm.boundingRect(QRect(0, 0, 360, 2000), Qt::TextWordWrap,
                                 QString::fromUtf8(n->text.c_str()));
    int buttons = int(n->okShown) + int(n->noShown) + int(n->cancelShown);
    int bw = 80, bh = 26, gap = 8, margin = 12;
    int w = std::max(text.width() + 2 * margin, buttons * (bw + gap) - gap + 2 * margin);
    w = std::max(w, 200);
    int h = margin + text.height() + gap + bh + margin;
    vrect r = n->rect;
    r.w = short(w);
    r.h = short(h);
    vwindowSetRect(n, &r);
    vdialogItem *t = vdialogFindItem(n, tag_text());
    vrect tr{short(margin), short(margin + bh + gap), short(w - 2 * margin), short(text.height())};
    vdialogItemSetRect(t, &tr);
    int x = w - margin;
    for (vname tag : {tag_cancel(), tag_no(), tag_ok()}) {
        vdialogItem *b = vdialogFindItem(n, tag);
        bool shown = tag == tag_ok() ? n->okShown : tag == tag_no() ? n->noShown : n->cancelShown;
        if (shown) {
            x -= bw;
            vrect br{short(x), short(margin), short(bw), short(bh)};
            vdialogItemSetRect(b, &br);
            vdialogItemShow(b);
            x -= gap;
        } else {
            vdialogItemHide(b);
        }
    }
}

void notice_init(vobject *obj) {
    rovuzu::dialog_base_init(obj);
    auto *n = static_cast<vnotice *>(obj);
    n->title = "Notice";
    vdialogItem *text = vdialogItemCreate(vlabelGetDefaultClass());
    text->tag = tag_text();
    vdialogAppendItem(n, text);
    for (vname tag : {tag_ok(), tag_no(), tag_cancel()}) {
        vbutton *b = vbuttonCreate();
        b->tag = tag;
        b->notify = button_notify;
        vdialogAppendItem(n, b);
    }
}

} // namespace

const vclass *vnoticeGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = rovuzu::builtin_class("vnotice", vdialogGetDefaultClass(), vobjectKind::Notice);
        vclassSet(k, vobjectINIT, &notice_init);
        return k;
    }();
    return c;
}

vnotice *vnoticeCreate() {
    rovuzu::ensure_started();
    return static_cast<vnotice *>(vobjectCreate(vnoticeGetDefaultClass()));
}

void vnoticeDestroy(vnotice *n) {
    vobjectDestroy(n);
}
void vnoticeSetText(vnotice *n, const char *text) {
    n->text = text ? text : "";
}
void vnoticeSetTitle(vnotice *n, const char *title) {
    vwindowSetTitle(n, title);
}
void vnoticeSetOkTitle(vnotice *n, const char *title) {
    n->okTitle = title ? title : "";
}
void vnoticeSetNoTitle(vnotice *n, const char *title) {
    n->noTitle = title ? title : "";
}
void vnoticeSetCancelTitle(vnotice *n, const char *title) {
    n->cancelTitle = title ? title : "";
}
void vnoticeShowOk(vnotice *n, vbool shown) {
    n->okShown = shown != 0;
}
void vnoticeShowNo(vnotice *n, vbool shown) {
    n->noShown = shown != 0;
}
void vnoticeShowCancel(vnotice *n, vbool shown) {
    n->cancelShown = shown != 0;
}
void vnoticeSetOkHook(vnotice *n, vnoticeHook hook) {
    n->okHook = hook;
}
void vnoticeSetNoHook(vnotice *n, vnoticeHook hook) {
    n->noHook = hook;
}
void vnoticeSetCancelHook(vnotice *n, vnoticeHook hook) {
    n->cancelHook = hook;
}
void vnoticeSetDestroyOnClose(vnotice *n, vbool destroy) {
    n->destroyOnClose = destroy != 0;
}

void vnoticeOpen(vnotice *n) {
    vdialogItemSetTitle(vdialogFindItem(n, tag_text()), n->text.c_str());
    vdialogItemSetTitle(vdialogFindItem(n, tag_ok()), n->okTitle.c_str());
    vdialogItemSetTitle(vdialogFindItem(n, tag_no()), n->noTitle.c_str());
    vdialogItemSetTitle(vdialogFindItem(n, tag_cancel()), n->cancelTitle.c_str());
    vwindowSetTitle(n, n->title.c_str());
    n->answer = 0;
    layout(n);
    if (n->rect.x == 0 && n->rect.y == 0)
        vwindowPlace(n, n->leader, vrectPLACE_CENTER, vrectPLACE_CENTER);
    vdialogSetDefaultItem(n, vdialogFindItem(n, tag_ok()));
    vdialogSetCancelItem(n, vdialogFindItem(n, n->cancelShown ? tag_cancel() : tag_no()));
    vwindowOpen(n);
    vwindowRaise(n);
}

void vnoticeAnswer(vnotice *n, int answer) {
    vnoticeHook hook = answer == vnoticeOK   ? n->okHook
                       : answer == vnoticeNO ? n->noHook
                                             : n->cancelHook;
    n->answer = answer;
    vevent ev;
    ev.target = n;
    ev.time = veventGetCurrentTime();
    bool close = hook ? hook(n, &ev) != 0 : true;
    if (!close)
        return;
    vwindowClose(n);
    if (n->destroyOnClose)
        vinstanceDestroyLater(n);
}

int vnoticeGetAnswer(const vnotice *n) {
    return n->answer;
}
