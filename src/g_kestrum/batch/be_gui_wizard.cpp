// The wizards that scripts build, on the GUI thread: their pages of containers filled with items
// copied from the item templates, laid out at WIZARD END and answered by their action buttons.
#include "be_gui.h"
#include "be_gui_items.h"
#include "be_wizard_layout.h"

#include "ksmguig/commands.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vspring.h"
#include "rovuzu/vwindow.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Container {
    std::string name, above, below, left, right;
    double requested_width = -1, requested_height = -1;
    vcontainer *body = nullptr;
    std::vector<std::unique_ptr<BeItem>> items;
    BeWizardBox box;
};

struct Wizard {
    std::string name;
    std::string saved_title;
    bool title_saved = false;
    std::string close_label;
    vdialog *window = nullptr;
    std::vector<std::unique_ptr<Container>> containers;
    Container *current = nullptr;
    bool blocked = false;
    BeWizardPage page;
};

std::vector<std::unique_ptr<Wizard>> wizards;
// Closed wizards, freed once the event that closed them is done.
std::vector<std::unique_ptr<Wizard>> closed;
Wizard *current = nullptr;
BeRequestPtr waiting; // the WIZARD END that waits for a button

vscrollContainer *page_area(Wizard *w) {
    return w && w->window ? dynamic_cast<vscrollContainer *>(g_item_recurse_plus(
                                w->window, "be_wizard_default_container", __FILE__, __LINE__))
                          : nullptr;
}

void be_wizard_clear_page(Wizard *w) {
    vscrollContainer *area = page_area(w);
    if (area)
        vcontainerSetArrangement(area, nullptr);
    for (auto &c : w->containers) {
        for (auto &item : c->items)
            be_item_free(item.get());
        c->items.clear();
        if (c->body) {
            if (area && vdialogItemGetContainer(c->body) == area)
                vcontainerDeleteItem(area, c->body);
            else
                vdialogItemDestroy(c->body);
        }
    }
    w->containers.clear();
    w->current = nullptr;
}

void set_blocked(Wizard *w, bool blocked) {
    static vcursor *block = nullptr, *pointer = nullptr;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        if (vresource *cursors = g_dictionary_plus("Cursors", __FILE__, __LINE__)) {
            block = g_cursor_plus(cursors, "Block", __FILE__, __LINE__);
            pointer = g_cursor_plus(cursors, "Pointer", __FILE__, __LINE__);
        }
    }
    w->blocked = blocked;
    if (!w->window)
        return;
    vwindowSetCursor(w->window, blocked ? block : pointer);
    if (vscrollContainer *area = page_area(w)) {
        if (blocked)
            vdialogItemDisable(area);
        else
            vdialogItemEnable(area);
    }
}

// Answers the waiting WIZARD END: the wizard, the label the script goes on at and, when the
// page's values were collected, its answers.
void answer(Wizard *w, const std::string &label, std::vector<BeAnswer> answers, int status = 0) {
    BeRequestPtr r = waiting;
    waiting.reset();
    if (!r)
        return;
    r->status = status;
    r->wizard = w ? w->name : "";
    r->label = label;
    r->answers = std::move(answers);
    be_request_answered(r);
}

// Closes the wizard and every wizard opened after it.
void close_from(Wizard *w) {
    size_t at = 0;
    while (at < wizards.size() && wizards[at].get() != w)
        at++;
    if (at == wizards.size())
        return;
    for (size_t i = wizards.size(); i-- > at;) {
        Wizard *x = wizards[i].get();
        if (x == current)
            current = nullptr;
        if (x->window) {
            if (x->title_saved)
                vwindowSetTitle(x->window, x->saved_title.c_str());
            if (vwindowIsOpen(x->window))
                vdialogClose(x->window);
        }
        closed.push_back(std::move(wizards[i]));
        wizards.erase(wizards.begin() + static_cast<long>(i));
    }
    if (!current && !wizards.empty())
        current = wizards.back().get();
}

void free_closed() {
    for (auto &x : closed) {
        be_wizard_clear_page(x.get());
        if (x->window)
            vdialogDestroy(x->window);
    }
    closed.clear();
}

Wizard *owner(vdialogItem *item) {
    vdialog *d = item ? vdialogItemGetDialog(item) : nullptr;
    for (auto &w : wizards)
        if (w->window == d)
            return w.get();
    return nullptr;
}

bool be_wizard_collect_values(Wizard *w, std::vector<BeAnswer> &answers) {
    if (!w || w->containers.empty()) {
        g_pop_warning(w ? w->window : nullptr, "%s",
                      "Internal error - could not get current wizard.");
        return false;
    }
    for (auto &c : w->containers)
        for (auto &item : c->items)
            be_item_answer(item.get(), answers);
    return true;
}

// A GOTO button, or a yes/no item with a label: the page's values, then the label.
void goto_label(Wizard *w, const std::string &label) {
    if (!w || w->blocked)
        return;
    current = w;
    std::vector<BeAnswer> answers;
    if (!be_wizard_collect_values(w, answers))
        return;
    set_blocked(w, true);
    answer(w, label, std::move(answers));
}

void be_wizard_goto_button_cb(vdialogItem *item, vevent *, int) {
    auto *b = static_cast<BeItem *>(vdialogItemGetData(item));
    if (b)
        goto_label(owner(item), b->jump);
}

void be_wizard_yesno_goto_cb(vdialogItem *item, vevent *, int) {
    auto *b = static_cast<BeItem *>(vdialogItemGetData(item));
    if (b)
        goto_label(owner(item), b->jump);
}

void be_wizard_close_button_cb(vdialogItem *item, vevent *, int) {
    auto *b = static_cast<BeItem *>(vdialogItemGetData(item));
    Wizard *w = owner(item);
    if (!b || !w)
        return;
    const std::string label = b->jump;
    close_from(w);
    answer(nullptr, label, {});
}

vbool frame_close_hook(vwindow *window) {
    for (auto &w : wizards)
        if (w->window == window) {
            const std::string label = w->close_label;
            const std::string name = w->name;
            close_from(w.get());
            BeRequestPtr r = waiting;
            answer(nullptr, label, {});
            if (r)
                r->wizard = name;
            break;
        }
    return 0;
}

// Lays out one container's items in rows by their position settings; its natural size.
void lay_out_items(Container &c) {
    c.box.natural_width = c.box.natural_height = 0;
    c.box.image_first = !c.items.empty() && c.items.front()->kind == BE_REQ_WIZ_IMAGE;
    if (c.items.empty() || !c.body)
        return;
    bool images = true;
    for (auto &i : c.items)
        images = images && i->kind == BE_REQ_WIZ_IMAGE;
    const int m = images ? 0 : 5;
    vspringdom *dom = vspringdomCreate();
    std::vector<vspringdomObject *> objs;
    for (auto &i : c.items) {
        vspringdomObject *o = vspringdomAddObject(dom, i->item);
        const vrect *r = vdialogItemGetRect(i->item);
        vspringdomSetNaturalSize(dom, o, r ? r->w : 0, r ? r->h : 0);
        objs.push_back(o);
    }
    vspringdomObject *row_above = nullptr; // the last item of the previous row
    const size_t n = c.items.size();
    for (size_t k = 0; k < n; k++) {
        BeItem &it = *c.items[k];
        vspringdomObject *o = objs[k];
        const bool fixed = it.kind == BE_REQ_WIZ_ACTION || it.kind == BE_REQ_WIZ_IMAGE;
        g_connect(dom, o, vspringWIDTH, o, vspringEDGE_RIGHT, 1, 0, !fixed);
        g_connect(dom, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 1, 0, 0);
        const int pos = it.position;
        const bool prev_vertical = k == 0 || c.items[k - 1]->position == 1;
        const bool next_horizontal = k + 1 < n && c.items[k + 1]->position == 0;
        const bool begins = pos != 0 || prev_vertical;
        if (begins) {
            const bool loose = pos == 0 && (it.justification == 1 || it.justification == 2);
            g_connect(dom, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, m, loose);
        } else {
            g_connect(dom, o, vspringLEFT_OUT, objs[k - 1], vspringEDGE_RIGHT, 0, 0, 0);
        }
        if (pos == 1 || !next_horizontal)
            g_connect(dom, o, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, m,
                      pos == 0 && it.justification == 2);
        if (row_above)
            g_connect(dom, o, vspringTOP_OUT, row_above, vspringEDGE_BOTTOM, 0, 0, 0);
        else
            g_connect(dom, o, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, m, 0);
        const bool ends_row = pos == 1 || !next_horizontal;
        if (k + 1 == n)
            g_connect(dom, o, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, m, 1);
        if (ends_row)
            row_above = o;
    }
    vspringSolution *s = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    int w = 0, h = 0;
    vspringSolutionNaturalSize(s, &w, &h);
    c.box.natural_width = w;
    c.box.natural_height = h;
    vcontainerSetArrangement(c.body, s);
    // A picture fills its container.
    for (auto &i : c.items)
        if (i->kind == BE_REQ_WIZ_IMAGE && !i->value)
            fprintf(stderr, "BE:  unable to obtain dialog item from resource file\n");
}

bool be_wizard_prepare_page(std::string &message) {
    Wizard *w = current;
    if (!w) {
        message = "No current wizard";
        return false;
    }
    vscrollContainer *area = page_area(w);
    if (area)
        vscrollContainerSetContentSize(area, 0, 0);
    std::vector<BeWizardBox> boxes;
    for (auto &c : w->containers) {
        lay_out_items(*c);
        c->box.name = c->name;
        c->box.above = c->above;
        c->box.below = c->below;
        c->box.left = c->left;
        c->box.right = c->right;
        c->box.requested_width = c->requested_width;
        c->box.requested_height = c->requested_height;
        boxes.push_back(c->box);
    }
    if (!be_wizard_layout(boxes, w->page, message))
        return false;
    for (size_t i = 0; i < boxes.size(); i++)
        w->containers[i]->box = boxes[i];
    if (!area)
        return true;
    vcontainerSetArrangement(area, nullptr);
    vspringdom *dom = vspringdomCreate();
    for (auto &c : w->containers) {
        if (!c->body)
            continue;
        if (vdialogItemGetContainer(c->body) != area)
            vcontainerAppendItem(area, c->body);
        vspringdomObject *o = vspringdomAddObject(dom, c->body);
        const BeWizardBox &b = c->box;
        g_connect(dom, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, b.x, 0);
        g_connect(dom, o, vspringWIDTH, o, vspringEDGE_RIGHT, 0, b.width > 0 ? b.width : 0, 0);
        g_connect(dom, o, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, b.y, 0);
        g_connect(dom, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 0, b.height > 0 ? b.height : 0, 0);
    }
    vspringSolution *s = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    vscrollContainerSetContentSize(area, w->page.horizontal_bar ? w->page.content_width : 0,
                                   w->page.vertical_bar ? w->page.content_height : 0);
    vcontainerSetArrangement(area, s);
    return true;
}

// The wizards' window class, whose button-down method is the windows' mouse-button notify.
vclass *wizard_class = nullptr;

// A mouse button pressed anywhere in a wizard's window (over its items too) makes that wizard
// current.
int be_wizard_click_cb(vobject *obj, vevent *ev) {
    for (auto &w : wizards)
        if (w->window == obj)
            current = w.get();
    auto super = vclassSuper<vobjectEventMethod>(wizard_class, vobjectBUTTON_DOWN);
    return super ? super(obj, ev) : 0;
}

Wizard *find(const std::string &name) {
    for (auto &w : wizards)
        if (be_wizard_same_name(w->name, name))
            return w.get();
    return nullptr;
}

// A new wizard of that name (empty: none), appended to the list and made current.
void be_wizard_new(const std::string &name) {
    auto made = std::make_unique<Wizard>();
    made->name = name;
    if (!wizard_class) {
        wizard_class = vclassSpawn(vdialogGetDefaultClass());
        vclassSet(wizard_class, vobjectBUTTON_DOWN, &be_wizard_click_cb);
        vclassSetName(wizard_class, "be_wizard_window");
    }
    made->window = g_dialog_plus("be_wizard_dialog", __FILE__, __LINE__);
    if (made->window) {
        vwindowSetCloseHook(made->window, &frame_close_hook);
        // Presses over the page's items reach the window too.
        vwindowSetMotionEvents(made->window, 1);
    }
    current = made.get();
    wizards.push_back(std::move(made));
}

void begin(const std::string &name) {
    Wizard *w = name.empty() ? current : find(name);
    if (w) {
        if (w->window && !w->title_saved) {
            w->saved_title = vwindowGetTitle(w->window);
            w->title_saved = true;
        }
        be_wizard_clear_page(w);
        current = w;
        return;
    }
    be_wizard_new(name);
}

void show(const BeRequestPtr &r) {
    std::string message;
    if (waiting)
        answer(nullptr, "", {}, 1);
    if (!be_wizard_prepare_page(message)) {
        g_pop_warning(nullptr, "Could not open wizard dialog -\n%s", message.c_str());
        r->status = 0;
        be_request_answered(r);
        return;
    }
    waiting = r;
    Wizard *w = current;
    set_blocked(w, false);
    if (w->window) {
        g_set_icon(w->window, "Wizard", 0);
        vdialogOpen(w->window);
        vwindowRaise(w->window);
    }
}

// A new container of that name in the current wizard, appended and made current; nothing
// without a current wizard or when the container's template cannot be had.
void be_container_new(const std::string &name) {
    if (!current)
        return;
    vcontainer *body = be_item_template("be_wizard_container");
    if (!body)
        return;
    auto c = std::make_unique<Container>();
    c->name = name;
    c->body = body;
    current->current = c.get();
    current->containers.push_back(std::move(c));
}

} // namespace

void be_wizard_request(const BeRequestPtr &r) {
    free_closed();
    auto text = [&](size_t i) { return i < r->text.size() ? r->text[i] : std::string(); };
    switch (r->kind) {
    case BE_REQ_WIZARD_BEGIN:
        begin(text(0));
        return;
    case BE_REQ_WIZARD_TITLE:
        if (current && current->window)
            vwindowSetTitle(current->window, text(0).c_str());
        return;
    case BE_REQ_WIZARD_END:
        show(r);
        return;
    case BE_REQ_WIZARD_CLOSE:
        if (Wizard *w = find(text(0)))
            close_from(w);
        return;
    case BE_REQ_WIZARD_CLOSE_ALL:
        if (!wizards.empty())
            close_from(wizards.front().get());
        return;
    case BE_REQ_CONTAINER_BEGIN:
        be_container_new(text(0));
        return;
    case BE_REQ_CONTAINER_END:
        if (!current || !current->current)
            return;
        current->current->requested_width = r->number.size() > 0 ? r->number[0] : -1;
        current->current->requested_height = r->number.size() > 1 ? r->number[1] : -1;
        current->current->above = text(0);
        current->current->below = text(1);
        current->current->left = text(2);
        current->current->right = text(3);
        return;
    default:
        break;
    }
    // The items of the current container.
    if (!current || !current->current || !current->current->body)
        return;
    Container &c = *current->current;
    std::unique_ptr<BeItem> item = be_item_make(*r, current->window);
    if (!item)
        return;
    if (r->kind == BE_REQ_WIZ_ACTION) {
        const bool jump = !r->number.empty() && r->number[0] != 0;
        const bool close = r->number.size() > 1 && r->number[1] != 0;
        current->close_label = jump ? item->jump : "";
        if (!jump)
            vdialogItemHide(item->value);
        else
            vdialogItemSetNotify(item->value,
                                 close ? &be_wizard_close_button_cb : &be_wizard_goto_button_cb);
    } else if (r->kind == BE_REQ_WIZ_YESNO && !item->jump.empty() && item->value) {
        vdialogItemSetNotify(item->value, &be_wizard_yesno_goto_cb);
    }
    vcontainerAppendItem(c.body, item->item);
    c.items.push_back(std::move(item));
}

void be_wizards_close() {
    if (waiting)
        answer(nullptr, "", {}, 1);
    if (!wizards.empty())
        close_from(wizards.front().get());
}

void be_wizards_raise() {
    for (const auto &w : wizards)
        if (w->window && vwindowIsOpen(w->window))
            vwindowRaise(w->window);
}

vdialog *be_wizard_window() {
    return current ? current->window : nullptr;
}

std::vector<std::string> be_wizard_layout_lines() {
    std::vector<std::string> out;
    if (!current)
        return out;
    for (auto &c : current->containers) {
        char line[512];
        snprintf(line, sizeof line, "container %s %d %d %d %d", c->name.c_str(), c->box.x, c->box.y,
                 c->box.width, c->box.height);
        out.emplace_back(line);
    }
    return out;
}

bool be_wizard_press(const char *label) {
    if (!current)
        return false;
    for (auto &c : current->containers)
        for (auto &i : c->items)
            if (i->kind == BE_REQ_WIZ_ACTION && i->value &&
                std::string(vdialogItemGetTitle(i->value)) == label) {
                vbuttonPress(static_cast<vbutton *>(i->value));
                return true;
            }
    return false;
}

bool be_wizard_set(int n, const char *text) {
    if (!current)
        return false;
    int k = 0;
    for (auto &c : current->containers)
        for (auto &i : c->items)
            if (++k == n)
                return be_item_set(i.get(), text);
    return false;
}

bool be_wizard_waiting() {
    return waiting != nullptr && current && current->window && vwindowIsOpen(current->window);
}
