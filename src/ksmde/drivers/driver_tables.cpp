// The operation tables of the two drawing drivers: roam_qt (QPainter on the canvas, display from
// the screen, the system clipboard) and roam_memory (no application, a forced depth, no
// clipboard). Everything else they share.
#include "paint_state.h"

void ksmde_fill_shared_slots(KSMroam_driver *t) {
    t->close_device = KSMroam_win32_close_device;
    t->clear_window = KSMroam_win32_clear_window;
    t->geometry_changed = KSMroam_win32_geometry_changed;
    t->alloc_output_bits = KSMroam_win32_alloc_output_bits;
    t->free_output_bits = KSMroam_win32_free_output_bits;
    t->begin_zoom = KSMroam_win32_begin_zoom;
    t->zoom_preview = KSMroam_win32_zoom_preview;
    t->end_zoom = KSMroam_win32_end_zoom;
    t->repaint_area = KSMroam_win32_repaint_area;
    t->outline_rect = KSMroam_win32_outline_rect;
    t->convert_tile = KSMroam_win32_convert_tile;
    t->scroll_window = KSMroam_win32_scroll_window;
    t->tile_ready = KSMroam_win32_tile_ready;
    t->draw_tile = KSMroam_win32_draw_tile;
    t->read_palette = KSMroam_win32_read_palette;
    t->palette_flag = KSMroam_win32_palette_flag;
    t->realize_palette = KSMroam_win32_realize_palette;
    t->make_memory_bitmap = KSMroam_win32_make_memory_bitmap;
    t->fill_memory_bitmap = KSMroam_win32_fill_memory_bitmap;
    t->free_memory_bitmap = KSMroam_win32_free_memory_bitmap;
}

extern "C" {

// begin_draw, end_draw and blend stay empty.
bool KSMroam_qt_drv_init(KSMroam_driver *table) {
    ksmde_fill_shared_slots(table);
    table->open_device = KSMroam_qt_open_device;
    table->describe_display = KSMroam_qt_describe_display;
    table->copy_to_clipboard = KSMroam_qt_copy_to_clipboard;
    return true;
}

bool KSMroam_memory_drv_init(KSMroam_driver *table) {
    ksmde_fill_shared_slots(table);
    table->open_device = KSMroam_memory_open_device;
    table->describe_display = KSMroam_memory_describe_display;
    table->copy_to_clipboard = KSMroam_memory_copy_to_clipboard;
    return true;
}

bool KSMroam_drv_fini(void) {
    return true;
}

} // extern "C"
