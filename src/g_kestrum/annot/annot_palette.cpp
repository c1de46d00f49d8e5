// The annotation tool palette: the mode, object, change and special palettes, their images and
// tooltips, which entries each annotation kind allows, and the palette's tool following the
// program's pointer mode.
#include "annot_palette.h"
#include "annot_map_item.h"

#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_deferred.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_info_dialog.h"
#include "annot_items.h"
#include "annot_move.h"
#include "annot_objset.h"
#include "annot_pointer.h"
#include "annot_save_dialog.h"
#include "annot_text_dialog.h"
#include "annot_tool.h"
#include "canvas_service.h"
#include "window_commands.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"

#include <map>
#include <memory>
#include <string>

// Shared switch between annot_palette_enable, which writes it, and draw_entry, which paints the
// checker over entries while it is 0. It starts at 0, so the palettes show the disabled look until
// annot_palette_enable is first called with a nonzero value. The user's choices arrive through the
// four notify callbacks, while pointer mode changes arrive through annot_palette_select_tool; both
// meet in the state's tool_class, saved_tool_class and edit_submode.
int annot_palette_enabled = 0;

namespace {

// One palette entry's tooltip data: the name is the key the tip is registered under. In kMode the
// tip also serves as the status text that select_tool shows.
struct Entry {
    const char *name;
    const char *tip;
    const char *status;
};

// The order is fixed: a row's index is the entry's position in the palette, which select_tool uses
// as an index and annot_mode_palette_cb as its case number.
constexpr Entry kMode[] = {
    {"annot_mode_file", "Load File", "Select annotation file to load"},
    {"annot_mode_save", "Save File", "Save annotation file"},
    {"annot_mode_save_as", "Save As", "Save As annotation file"},
    {"annot_mode_hand", "Hand Mode", "Hand mode"},
    {"annot_mode_select", "Select/Edit Points Mode", "Select and edit points mode"},
    {"annot_mode_reshape", "Select and Move/Resize Mode", "Select and move/resize mode"},
    {"annot_mode_zoom", "Zoom Mode", "Zoom mode"},
    {"annot_mode_zoom_box", "ZoomBox Mode", "ZoomBox mode"},
    {"annot_refresh", "Refresh Image", "Refresh Image"},
};
// Rows 0 to 7 become object_tool 1 to 8 when chosen. Row 8 adds points to an existing line and is
// handled apart, as object_tool 9.
constexpr Entry kObject[] = {
    {"annot_object_text", "Text Object", "Text Object"},
    {"annot_object_rectangle", "Rectangle", "Rectangle"},
    {"annot_object_oval", "Oval", "Oval"},
    {"annot_object_polygon", "Polygon", "Polygon"},
    {"annot_object_polyline", "Poly Line", "Poly Line"},
    {"annot_object_point", "Point", "Point"},
    {"annot_object_map_rectangle", "Map Rectangle", "Map Rectangle"},
    {"annot_object_map_polygon", "Map Polygon", "Map Polygon"},
    {"annot_object_spare_1", "Add Points Mode", "Add point to existing vector mode"},
};
// The rows must stay in step with the cases of annot_change_palette_cb and with the positions in
// kNamed, such as 2 for undo, 7 for front and 8 for back.
constexpr Entry kChange[] = {
    {"annot_change_cut", "Delete Object", "Delete Object"},
    {"annot_change_cut_point", "Delete Point", "Delete Point"},
    {"annot_change_undo", "Undo Last Delete", "Undo Last Delete"},
    {"annot_change_merge", "Merge Polylines", "Merge Polylines"},
    {"annot_change_spare_1", "Split Polylines", "Split Polylines"},
    {"annot_change_copy", "Clone Object", "Clone Object"},
    {"annot_change_align", "Align Object", "Align Object"},
    {"annot_change_front", "Object to Front", "Object to Front"},
    {"annot_change_back", "Object to Back", "Object to Back"},
};
constexpr Entry kSpecial[] = {
    {"annot_special_bounding", "Edit Object Extents", "Edit Object Extents"},
    {"annot_special_attribute", "Display/Edit Object Attributes", "Display/Edit Object Attributes"},
    {"annot_special_infomation", "Map Composition Information", "Map Composition Information"},
    {"annot_special_traverse", "Traverse Window", "Traverse Window"},
    {"annot_special_scattergram", "Scattergram Window", "Scattergram Window"},
    {"annot_special_help", "Help", "Help"},
};

// The entries with images of their own in the two dictionaries: palette, position, image.
struct Named {
    // The same numbers as the `which` of palette_of. The mode palette, 0, has no row here, so
    // set_entry changes its enabled state and leaves its images alone.
    int palette; // 1 object, 2 change, 3 special
    int position;
    const char *image;
};
// Entries left out, such as the object palette's position 8, keep the image they already have in
// both looks.
constexpr Named kNamed[] = {
    {1, 0, "annot_object_text"},          {1, 1, "annot_object_rectangle"},
    {1, 2, "annot_object_oval"},          {1, 3, "annot_object_polygon"},
    {1, 4, "annot_object_polyline"},      {1, 5, "annot_object_point"},
    {1, 6, "annot_object_map_rectangle"}, {1, 7, "annot_object_map_polygon"},
    {2, 7, "annot_change_front"},         {2, 8, "annot_change_back"},
    {2, 2, "annot_change_undo"},          {3, 0, "annot_special_bounding"},
    {3, 1, "annot_special_attribute"},    {3, 2, "annot_special_information"},
    {3, 3, "annot_special_traverse"},     {3, 4, "annot_special_scattergram"},
    {3, 5, "annot_special_help"},
};

// The images live until the program ends (also one that never shuts annotation down).
struct ImageDeleter {
    void operator()(vimage *img) const { vimageDestroy(img); }
};
using Image = std::unique_ptr<vimage, ImageDeleter>;
// Set on the first attempt, not on success, so a failed load is not tried again.
bool images_tried = false;
// Keyed by the image names of kNamed. The maps own the images; annot_palette_image hands out
// borrowed pointers into them.
std::map<std::string, Image> enabled_images, disabled_images;
Image checker_image, checker_paint_image; // the paint: what the checker's set pixels show
// Borrowed views of the two owners above, null until annot_palette_images_init has got both
// dictionaries.
vimage *checker = nullptr, *checker_paint = nullptr;

// Every number other than 0, 1 and 2 gives the special palette. The result can be null, which
// set_entry and annot_palette_enable check for.
vpalette *palette_of(const AnnotDataStruct *s, int which) {
    switch (which) {
    case 0:
        return s->mode_palette;
    case 1:
        return s->object_palette;
    case 2:
        return s->change_palette;
    default:
        return s->special_palette;
    }
}

// Enables or disables one entry and gives it the image of that look, when it has one.
void set_entry(AnnotDataStruct *s, int which, int position, bool on) {
    vpalette *p = palette_of(s, which);
    if (!p)
        return;
    vpaletteSetEntryEnabled(p, position, on ? 1 : 0);
    // When the wanted look has no image loaded, the entry keeps its present one and only its
    // enabled state changes.
    for (const Named &n : kNamed)
        if (n.palette == which && n.position == position)
            if (vimage *img = annot_palette_image(n.image, on ? 1 : 0))
                vpaletteSetEntryImage(p, position, img);
}

// The palette's notify acts for a current window whose algorithm is the state's.
// The palette floats beside the windows and works on the current one, which *window becomes.
AnnotDataStruct *acting_state(vdialogItem *palette, DestStruct **window = nullptr) {
    auto *s = static_cast<AnnotDataStruct *>(palette ? vdialogItemGetData(palette) : nullptr);
    DestStruct *current = app_current_window();
    // A palette whose state belongs to another algorithm than the current window's must not act,
    // or it would change one image's annotation while the user looks at another.
    if (!current || !s || s->algorithm != current->algorithm)
        return nullptr;
    // Written on success alone, so a caller must test the returned state before it uses its
    // window.
    if (window)
        *window = current;
    return s;
}

// Position -1 means that no entry is chosen; annot_mode_palette_cb ignores such a value.
void clear_chosen(vpalette *p) {
    if (p)
        vpaletteSetChosen(p, -1);
}

void choose(vpalette *p, int position) {
    if (p)
        vpaletteSetChosen(p, position);
}

// Ends a line that points are being added to.
void end_added_line(AnnotDataStruct *s) {
    // The tool gets the finish event while tool_class is still the 5 that both callers test for.
    // Changing the class first would hide from the handler that a line was being extended.
    annot_tool_event(s, nullptr, ANNOT_TOOL_FINISH);
    s->tool_class = 4;
}

void select_tool(AnnotDataStruct *s, int16_t tool_class, int behaviour, int entry) {
    annot_status(kMode[entry].tip);
    // All three get the class before the pointer mode changes. When annot_palette_select_tool runs
    // for mode 2 it takes the tool from saved_tool_class, and falls back on edit_submode if that
    // is 3.
    s->tool_class = s->saved_tool_class = s->edit_submode = tool_class;
    annot_set_pointer_behaviour(s, behaviour);
    s->canvas_flags &= ~2;
    annot_selection_marks_refresh(s);
    canvas_service().set_pointer_mode_all(2);
}

// Mode is 0 for the hand, 1 for zoom and 3 for the zoom box. The tool class is not touched here;
// annot_palette_select_tool saves it and sets it to 3 when it is given one of these modes.
void view_tool(AnnotDataStruct *s, int mode) {
    annot_status("Zoom Mode");
    annot_set_pointer_behaviour(s, 0);
    canvas_service().set_pointer_mode_all(mode);
}

// Puts the user back in point editing, class 1, when no line is there to work on. With add_points
// it also returns add_point_op to 1, the value for drawing a new object.
void no_line_selected(AnnotDataStruct *s, vpalette *p, bool add_points) {
    g_pop_warning(nullptr, "%s",
                  "No valid objects are currently selected for addition of vertices.\nPlease "
                  "select an object then try again.");
    clear_chosen(p);
    s->tool_class = 1;
    canvas_service().set_pointer_mode_all(2);
    if (add_points)
        s->add_point_op = 1;
}

// The disabled look: the checker's set pixels painted over the entry, tile by tile.
void draw_entry(vobject *, int, const vrect *entry) {
    // Without the checker images nothing is painted, and a disabled entry then shows just its
    // disabled image, if it has one.
    if (annot_palette_enabled || !checker || !checker_paint || !entry)
        return;
    // Tiles are 20 by 20 and are not trimmed: an entry 50 wide gets tiles at offsets 0, 20 and 40,
    // the last reaching 10 past its right edge.
    for (int y = entry->y; y < entry->y + entry->h; y += 20)
        for (int x = entry->x; x < entry->x + entry->w; x += 20) {
            const vrect tile{static_cast<short>(x), static_cast<short>(y), 20, 20};
            vdrawRectImageMasked(checker_paint, checker, &tile);
        }
}

int arc_number(const AnnotDataStruct *s, const ArcArc *arc) {
    if (!s->cover || !s->cover->arcs || !arc)
        return -1;
    // Arcs are matched by address, not by content, so the pointer must come from the table as it
    // stands now. Once the table has moved, an old pointer no longer identifies its arc.
    for (int k = 0; k <= s->cover->arc_count; k++)
        if (&s->cover->arcs[k] == arc)
            return k;
    return -1;
}

} // namespace

const vclass *annot_palette_get_class() {
    static vclass *k = nullptr;
    // The class is made on the first call and shared by later ones. It differs from the default
    // palette class in its name and in the entry drawing.
    if (!k) {
        k = vclassSpawn(vpaletteGetDefaultClass());
        vclassSetName(k, "annot_palette");
        vclassSet(k, vpaletteDRAW_ENTRY, &draw_entry);
    }
    return k;
}

void annot_palette_images_init() {
    if (images_tried)
        return;
    images_tried = true;
    vresource *on = g_dictionary_plus("annot_images_enabled", __FILE__, __LINE__);
    vresource *off = g_dictionary_plus("annot_images_disabled", __FILE__, __LINE__);
    // Both dictionaries are needed: if either fails to load, no image is stored and the checker
    // stays null.
    if (!on || !off)
        return;
    for (const Named &n : kNamed) {
        // Each look is stored by itself, so an image found in one dictionary is used even when the
        // other lacks it.
        if (vimage *img = g_image_plus(on, n.image, __FILE__, __LINE__))
            enabled_images[n.image].reset(img);
        if (vimage *img = g_image_plus(off, n.image, __FILE__, __LINE__))
            disabled_images[n.image].reset(img);
    }
    // The assignment inside the call keeps the borrowed pointer while the owner takes the image.
    checker_image.reset(checker = vimageCreate(20, 20));
    checker_paint_image.reset(checker_paint = vimageCreate(20, 20));
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            // Pixels whose x + y is odd are set: (0,0) is clear, (1,0) and (0,1) are set. Because
            // 20 is even, the pattern runs on without a seam from one tile to the next.
            const bool set = (x + y) % 2 == 1;
            vimageSetPixel(checker, x, y, 0, 0, 0, set ? 255 : 0);
            // The paint is one opaque grey all over; the checker alone decides which of its pixels
            // reach the entry.
            vimageSetPixel(checker_paint, x, y, 192, 192, 192, 255);
        }
}

vimage *annot_palette_checker() {
    return checker;
}

// The caller must not destroy the image, which stays with its map. A name that was not loaded
// gives null, and a null name is searched for as empty text, since std::string can't be built from
// a null pointer.
vimage *annot_palette_image(const char *name, int enabled) {
    auto &images = enabled ? enabled_images : disabled_images;
    const auto at = images.find(name ? name : "");
    return at == images.end() ? nullptr : at->second.get();
}

void annot_palette_tooltips_init(vdialog *) {
    for (const auto *table : {kMode, kObject, kChange, kSpecial}) {
        // The arrays have decayed to pointers in the loop's list, so their lengths are found again
        // by comparing addresses: 9 rows for the first three tables, 6 for kSpecial.
        const int n = table == kMode     ? static_cast<int>(std::size(kMode))
                      : table == kObject ? static_cast<int>(std::size(kObject))
                      : table == kChange ? static_cast<int>(std::size(kChange))
                                         : static_cast<int>(std::size(kSpecial));
        for (int i = 0; i < n; i++)
            xtooltipInitTip(vnameInternGlobal(table[i].name), vnameInternGlobal(table[i].tip),
                            vnameInternGlobal(table[i].status), nullptr, nullptr, nullptr);
    }
    // The close button has no row in the four tables, so its tip is registered here.
    xtooltipInitTip(vnameInternGlobal("annot_main_close"),
                    vnameInternGlobal("Close Map Composition"),
                    vnameInternGlobal("Close Map Composition"), nullptr, nullptr, nullptr);
}

// Palettes that are missing are passed over. The callbacks find their state through the item's
// data, which is not set here and must be in place before they can act.
void annot_palette_install_notifies(AnnotDataStruct *s) {
    if (!s)
        return;
    if (s->mode_palette)
        vdialogItemSetNotify(s->mode_palette, &annot_mode_palette_cb);
    if (s->object_palette)
        vdialogItemSetNotify(s->object_palette, &annot_object_palette_cb);
    if (s->change_palette)
        vdialogItemSetNotify(s->change_palette, &annot_change_palette_cb);
    if (s->special_palette)
        vdialogItemSetNotify(s->special_palette, &annot_special_palette_cb);
}

// Undo can be chosen just while the undo list holds something, so this has to be called after the
// list changes.
void annot_palette_update_undo(AnnotDataStruct *s) {
    if (s)
        set_entry(s, 2, ANNOT_CHANGE_UNDO, !s->undo.empty());
}

void annot_palette_enable(AnnotDataStruct *s, int enable) {
    if (!s)
        return;
    // Set before the palettes are touched, so that any drawing from here on already sees the new
    // look in draw_entry.
    annot_palette_enabled = enable ? 1 : 0;
    // Every entry first gets the same state, and the annotation kind then makes its exceptions
    // below. In the other order this loop would wipe out the exceptions.
    for (int which = 0; which < 4; which++) {
        vpalette *p = palette_of(s, which);
        if (!p)
            continue;
        g_item_set_enabled(p, enable);
        for (int i = 0; i < vpaletteGetEntryCount(p); i++)
            set_entry(s, which, i, enable != 0);
    }
    // Disabled palettes keep no choice, and the exceptions by kind matter only when enabling.
    if (!enable) {
        clear_chosen(s->mode_palette);
        clear_chosen(s->object_palette);
    } else if (s->kind == 1) {
        // For kind 1 this leaves the rectangle (1), the polygon (3) and the add points entry (8)
        // enabled.
        for (int i : {0, 2, 4, 5, 6, 7})
            set_entry(s, 1, i, false);
        set_entry(s, 2, ANNOT_CHANGE_FRONT, false);
        set_entry(s, 2, ANNOT_CHANGE_BACK, false);
        set_entry(s, 3, 4, true);
    } else if (s->kind == 2) {
        // For kind 2 this leaves the rectangle, polygon, polyline, point and add points entries.
        for (int i : {0, 2, 6, 7})
            set_entry(s, 1, i, false);
        for (int i : {ANNOT_CHANGE_UNDO, ANNOT_CHANGE_FRONT, ANNOT_CHANGE_BACK})
            set_entry(s, 2, i, false);
        set_entry(s, 3, 4, false);
        // A coverage with at least one in pal_count also loses point, rectangle and polygon, so
        // just the polyline and add points entries remain.
        if (s->cover && s->cover->pal_count >= 1)
            for (int i : {5, 1, 3})
                set_entry(s, 1, i, false);
    } else {
        for (int i = 0; i < 8; i++)
            set_entry(s, 1, i, true);
        set_entry(s, 2, ANNOT_CHANGE_FRONT, true);
        set_entry(s, 2, ANNOT_CHANGE_BACK, true);
        set_entry(s, 3, 4, true);
        // Needed after the loop, which has enabled undo even when there is nothing to restore.
        annot_palette_update_undo(s);
    }
    // The checker is part of the drawing, so the whole palette window has to be drawn again when
    // the state flips.
    if (vdialog *palette = annot_palette_dialog())
        vwindowInval(palette);
    map_comp_dialogs_set_active(enable);
    annot_extent_fields_enable(enable);
    annot_attrib_set_sensitive(enable);
    annot_info_set_active(enable);
    annot_save_dialog_enable(enable);
    annot_line_dialog_enable(enable);
    annot_text_dialog_clear(enable);
    annot_point_dialog_enable(enable);
}

// Class 1 goes with pointer behaviour 1. No pointer mode is set here, so annot_palette_select_tool
// can call this while it answers a mode change.
void annot_palette_select_edit_points(AnnotDataStruct *s) {
    if (!s)
        return;
    choose(s->mode_palette, ANNOT_MODE_SELECT);
    s->tool_class = 1;
    annot_set_pointer_behaviour(s, 1);
}

// The counterpart for moving and resizing: class 2 goes with pointer behaviour 3.
void annot_palette_select_move_resize(AnnotDataStruct *s) {
    if (!s)
        return;
    choose(s->mode_palette, ANNOT_MODE_RESHAPE);
    s->tool_class = 2;
    annot_set_pointer_behaviour(s, 3);
}

void annot_palette_select_tool(int mode) {
    AnnotDataStruct *s = annot_current();
    // The shell's pointer modes are every window's: the palette shows them while a window is
    // current.
    if (!s || !app_current_window() || !s->mode_palette || !vdialogItemIsEnabled(s->mode_palette))
        return;
    // Remembered for annot_palette_restore_tool, which returns to this mode when the tool class is
    // 3.
    s->view_pointer_mode = mode;
    if (mode != 2) {
        // Going to a viewing mode parks the tool. With the polygon tool, class 4, zooming gives
        // saved 4 and class 3, and mode 2 later brings 4 back. A second viewing mode in a row
        // saves the 3 instead, and the return then goes by edit_submode.
        s->saved_tool_class = s->tool_class;
        s->tool_class = 3;
        const int entry = mode == 0   ? ANNOT_MODE_HAND
                          : mode == 1 ? ANNOT_MODE_ZOOM
                          : mode == 3 ? ANNOT_MODE_ZOOM_BOX
                                      : -1;
        // A mode without an entry of its own leaves the chosen mode as it was.
        if (entry >= 0)
            choose(s->mode_palette, entry);
        clear_chosen(s->object_palette);
        annot_info_refresh();
        return;
    }
    // A saved class of 3 means that no tool is parked, and the code after this block picks one
    // from edit_submode.
    if (s->saved_tool_class != 3) {
        s->tool_class = s->saved_tool_class;
        switch (s->tool_class) {
        case 1:
            annot_set_pointer_behaviour(s, 1);
            s->canvas_flags &= ~2;
            choose(s->mode_palette, ANNOT_MODE_SELECT);
            break;
        case 2:
            annot_set_pointer_behaviour(s, 3);
            s->canvas_flags &= ~2;
            choose(s->mode_palette, ANNOT_MODE_RESHAPE);
            break;
        case 4:
        case 5:
            annot_set_pointer_behaviour(s, 0);
            canvas_service().set_cursor_pencil();
            clear_chosen(s->mode_palette);
            // object_tool counts from 1 and palette positions from 0: the add points tool, 9,
            // chooses position 8.
            choose(s->object_palette, s->object_tool - 1);
            clear_chosen(s->mode_palette);
            break;
        default:
            clear_chosen(s->mode_palette);
            break;
        }
        // The parked tool is used up. Code that wants a tool to survive another change to mode 2
        // must set saved_tool_class again first.
        s->saved_tool_class = 3;
        annot_info_refresh();
        return;
    }
    // Submode 2 returns to move and resize; any other value returns to point editing.
    if (s->edit_submode == 2)
        annot_palette_select_move_resize(s);
    else
        annot_palette_select_edit_points(s);
    s->saved_tool_class = 3;
    annot_info_refresh();
}

void annot_palette_restore_tool(AnnotDataStruct *s) {
    if (!s)
        return;
    if (s->tool_class != 3) {
        s->saved_tool_class = s->tool_class;
        canvas_service().set_pointer_mode_all(2);
        // Saved a second time because annot_palette_select_tool sets saved_tool_class to 3 after
        // using it. Without this, a second change to mode 2 would drop a drawing tool and go by
        // edit_submode.
        s->saved_tool_class = s->tool_class;
        canvas_service().set_pointer_mode_all(2);
    } else {
        // If mode 2 was the last one recorded while the class is 3, there is no viewing mode to
        // return to, and the hand, 0, is used.
        canvas_service().set_pointer_mode_all(s->view_pointer_mode == 2 ? 0 : s->view_pointer_mode);
    }
}

void annot_mode_palette_cb(vdialogItem *item, vevent *, int code) {
    auto *p = dynamic_cast<vpalette *>(item);
    DestStruct *window = nullptr;
    AnnotDataStruct *s = acting_state(item, &window);
    // Clearing a palette leaves -1 as its choice, so a notify without a chosen entry must end
    // here.
    if (code != vnotifyVALUE || !p || !s || vpaletteGetChosen(p) < 0)
        return;
    // The mode and object palettes share one current tool: a choice in either clears the other.
    clear_chosen(s->object_palette);
    switch (vpaletteGetChosen(p)) {
    case 0:
        annot_status("Load File");
        annot_load_chooser(s);
        canvas_service().set_pointer_mode_all(2);
        break;
    case 1:
        annot_status("Save File");
        // Without a file name there is nowhere to save to, so the chooser asks for one first.
        if (s->file_name && *s->file_name)
            annot_file_save(s);
        else
            annot_save_chooser(s);
        canvas_service().set_pointer_mode_all(2);
        break;
    case 2:
        annot_status("Save As");
        annot_save_dialog_open(1);
        canvas_service().set_pointer_mode_all(2);
        break;
    case ANNOT_MODE_HAND:
        view_tool(s, 0);
        break;
    case ANNOT_MODE_SELECT:
        select_tool(s, 1, 1, ANNOT_MODE_SELECT);
        break;
    case ANNOT_MODE_RESHAPE:
        select_tool(s, 2, 3, ANNOT_MODE_RESHAPE);
        break;
    case ANNOT_MODE_ZOOM:
        view_tool(s, 1);
        break;
    case ANNOT_MODE_ZOOM_BOX:
        view_tool(s, 3);
        break;
    case 8:
        // Refreshing redraws the current window and changes neither the tool nor the pointer mode.
        if (window->canvas)
            canvas_service().update_algorithm(window->canvas);
        break;
    default:
        g_pop_warning(nullptr, "%s", "This Functionality Not Yet Implemented");
        break;
    }
    annot_info_refresh();
}

void annot_object_palette_cb(vdialogItem *item, vevent *event, int code) {
    auto *p = dynamic_cast<vpalette *>(item);
    AnnotDataStruct *s = acting_state(item);
    if (code != vnotifyVALUE || !p || !s)
        return;
    const int position = vpaletteGetChosen(p);
    // A line still being extended is finished before another tool takes over its state.
    if (s->tool_class == 5)
        end_added_line(s);
    clear_chosen(s->mode_palette);
    annot_set_pointer_behaviour(s, 0);
    if (position >= 0 && position <= 7) {
        s->object_tool = static_cast<int16_t>(position + 1);
        // The saved class is set as well, so that the change to mode 2 below finds the drawing
        // tool and not an earlier one.
        s->tool_class = s->saved_tool_class = 4;
        canvas_service().set_pointer_mode_all(2);
        canvas_service().set_cursor_pencil();
        // The click count comes from the event when there is one, otherwise from the palette.
        const bool twice = (event ? event->clicks : vpaletteGetClicks(p)) > 1;
        // Indexed by palette position. Slot 0 is a filler, because text is dealt with before the
        // table is read.
        static constexpr int kLineTypes[] = {-1, VOBJ_BOX, VOBJ_OVAL, VOBJ_POLYGON, VOBJ_POLY};
        // Text and the two map entries show their dialogs on a single click. Rectangle to polyline
        // and point need a double click, since one click merely selects the tool.
        if (position == 0)
            annot_text_dialog_update(s, nullptr);
        else if (position >= 6)
            show_map_comp_dialogs(annot_selected_object());
        else if (twice && position <= 4)
            annot_line_dialog_show(s, s->current_object, kLineTypes[position]);
        else if (twice && position == 5)
            annot_point_dialog_show(s, s->current_object, VOBJ_POINT);
        // The polygon, the polyline and the map polygon start a new object, so add_point_op goes
        // back to 1 after an earlier add points choice has set it to 0.
        if (position == 3 || position == 4 || position == 7)
            s->add_point_op = 1;
    } else if (position == 8) {
        vdomainObject *line = nullptr;
        int count = 0;
        if (!annot_find_selected_polyline(s, 1, &line, &count)) {
            no_line_selected(s, p, true);
        } else {
            // Points can go to one line only, so with several selected the selection is cut down
            // to the line that was found. The sets are temporary and destroyed here; the objects
            // in them live on.
            if (count > 1) {
                vdomainObjectSet *all = vdomainGetObjectSet(s->domain, s->selection);
                if (all) {
                    _vdomainUnselectObjects(s->domain, s->selection, all);
                    vdomainDestroyObjectSet(all);
                }
                vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
                vdomainAddToObjectSet(one, line);
                _vdomainSelectObjects(s->domain, s->selection, one);
                vdomainDestroyObjectSet(one);
            }
            s->current_item = line;
            // An item without data or object leaves current_object as it was.
            if (auto *data = static_cast<AnnotItemData *>(line->data); data && data->object)
                s->current_object = data->object;
            s->object_tool = 9;
            // Class 5 marks a line being extended, which this callback and the change palette's
            // test for. The saved class is 4, so returning to mode 2 resumes as drawing.
            s->tool_class = 5;
            s->saved_tool_class = 4;
            canvas_service().set_pointer_mode_all(2);
            canvas_service().set_cursor_pencil();
            s->add_point_op = 0;
        }
    }
    annot_info_refresh();
}

void annot_change_palette_cb(vdialogItem *item, vevent *, int code) {
    auto *p = dynamic_cast<vpalette *>(item);
    DestStruct *window = nullptr;
    AnnotDataStruct *s = acting_state(item, &window);
    if (code != vnotifyVALUE || !p || !s)
        return;
    const int position = vpaletteGetChosen(p);
    if (s->tool_class == 5) {
        end_added_line(s);
        // Replaces the 4 that end_added_line leaves: after a change action the user goes on
        // editing points, not drawing.
        s->tool_class = 1;
        clear_chosen(s->object_palette);
        canvas_service().set_pointer_mode_all(2);
        annot_palette_restore_tool(s);
        s->domain_change = 1;
    }
    switch (position) {
    case 0:
        s->announce_deletion = 1;
        annot_delete_selected(s);
        break;
    case 1: {
        vdomainObject *line = nullptr;
        int count = 0;
        // The search is just a test that a line is selected; annot_remove_points is given the
        // state and not the line.
        if (annot_find_selected_polyline(s, 1, &line, &count))
            annot_remove_points(s);
        else
            no_line_selected(s, p, false);
        break;
    }
    case ANNOT_CHANGE_UNDO:
        annot_undo_restore(s);
        // What was restored is meant to be edited next, so class, behaviour and submode all go to
        // point editing, whichever tool was active before.
        s->tool_class = 1;
        annot_set_pointer_behaviour(s, 1);
        clear_chosen(s->object_palette);
        s->edit_submode = 1;
        s->canvas_flags &= ~2;
        canvas_service().set_pointer_mode_all(2);
        break;
    case 3:
        annot_merge_polylines(s);
        break;
    case 4:
        annot_split_polyline(s);
        break;
    case 5:
        annot_clone_selection(s);
        break;
    case 6:
        annot_align_open(window);
        break;
    case ANNOT_CHANGE_FRONT:
        annot_selection_to_front(s);
        break;
    case ANNOT_CHANGE_BACK:
        annot_selection_to_back(s);
        break;
    default:
        break;
    }
    // These entries are single actions, not tools, so none stays chosen afterwards.
    clear_chosen(p);
}

// Opens dialogs and windows for the current window without touching the tool state. As in the
// change palette, the choice is cleared at the end.
void annot_special_palette_cb(vdialogItem *item, vevent *, int code) {
    auto *p = dynamic_cast<vpalette *>(item);
    DestStruct *window = nullptr;
    AnnotDataStruct *s = acting_state(item, &window);
    if (code != vnotifyVALUE || !p || !s)
        return;
    switch (vpaletteGetChosen(p)) {
    case 0:
        annot_extent_dialog_open(window);
        break;
    case 1:
        annot_attrib_open(window);
        break;
    case 2:
        annot_info_open(window, 1);
        break;
    case 3:
        window_command_run(window_commands::extract_traverse);
        break;
    case 4:
        window_command_run(window_commands::scatter);
        break;
    case 5:
        g_ksm_help(nullptr, "ANNOTATION");
        break;
    default:
        break;
    }
    clear_chosen(p);
}

void annot_clone_selection(AnnotDataStruct *s) {
    if (!s || !s->domain || !s->algorithm)
        return;
    // Taken before any copy is made, so the loop runs over the originals even though items are
    // added to the domain meanwhile.
    vdomainObjectSet *old = vdomainGetObjectSet(s->domain, s->selection);
    if (!old)
        return;
    const Algorithm *a = s->algorithm;
    // Copies are shifted by 1/40 of the image's extent so they don't cover their originals. The
    // sign follows the corners: from x 0 to 1000 dx is 25, and from y 500 at the top to 100 at the
    // bottom dy is -10.
    const double dx = (a->BottomRightCorner.x - a->TopLeftCorner.x) / 40,
                 dy = (a->BottomRightCorner.y - a->TopLeftCorner.y) / 40;
    const int type = a->coordspace.coordinate_type;
    vdomainObjectSet *copies = vdomainCreateObjectSet(s->domain);
    s->domain_change = 0;
    for (vdomainObject *o : old->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (s->kind == 0 || s->kind == 1) {
            VectorObject *copy = nullptr;
            if (!data || !data->object || o->type > 11 ||
                vs_clone_obj(data->object, &copy, type, 1) != 0 || !copy)
                continue;
            // Objects with page_flag don't use map units, so they get a fixed shift of 0.025,
            // again 1/40. The factors of 1.0 keep the size.
            if (copy->page_flag)
                v_scale_object(copy, 1.0, 1.0, 0.025, -0.025);
            else
                v_scale_object(copy, 1.0, 1.0, dx, dy);
            v_add_obj(nullptr, s->last, copy, &s->last, &s->first);
            // On success current_item is taken to be the item just added, which is how the copy
            // gets into the new selection.
            if (annot_add_object_item(s, copy, 1, 1) == 0 && s->current_item) {
                annot_invalidate_object(s, s->current_item);
                vdomainAddToObjectSet(copies, s->current_item);
            }
        } else if (s->kind == 2) {
            if (o->type != ANNOT_ITEM_ARC) {
                if (s->current_item)
                    vdomainAddToObjectSet(copies, s->current_item);
                continue;
            }
            if (!data || !data->feature || !s->cover)
                continue;
            // The number is found before the new arc is added, while the pointer still matches the
            // table.
            const int from = arc_number(s, static_cast<const ArcArc *>(data->feature));
            const int k = annot_cover_add_arc(s);
            if (k == -1 || from < 0)
                continue;
            // The arc table may have moved: take the source again by its number.
            const ArcArc &source = s->cover->arcs[from];
            // Vertices lie as x, y pairs in one array: vertex 3 is at 6 and 7. Each is shifted on
            // its way into the new arc.
            for (int v = 0; v < source.vertex_count; v++)
                ksmarc_insert_arc_point(s->cover, k, v, source.vertices[2 * v] + dx,
                                        source.vertices[2 * v + 1] + dy, 0);
            // The box depends on the vertices, so it is computed once they are all in.
            ksmarc_recompute_arc_bbox(s->cover, k);
            ksmarc_copy_attribute(s->cover, from, k, 0);
            // Points into the arc table, so it is built after the arc was added and is good only
            // until the table moves again.
            const AnnotFeatureRef ref{nullptr, &s->cover->arcs[k]};
            annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
            if (annot_add_feature_item(s, &ref, ANNOT_ITEM_ARC, 1) == 0 && s->current_item) {
                annot_invalidate_object(s, s->current_item);
                vdomainAddToObjectSet(copies, s->current_item);
            }
        }
    }
    s->domain_change = 1;
    // The selection passes from the originals to the copies, so a following move or delete acts on
    // the copies. Both sets are still needed here and are destroyed after.
    _vdomainUnselectObjects(s->domain, s->selection, old);
    _vdomainSelectObjects(s->domain, s->selection, copies);
    vdomainDestroyObjectSet(old);
    vdomainDestroyObjectSet(copies);
    s->modified = 1;
    annot_update_scroll_extent(s);
    annot_selection_marks_refresh(s);
    annot_post_selection_update(s);
}
