#pragma once
// The JPEG writer translator's exports beside its entry points: the quality dialog.

#include <cstdint>

extern "C" {

// Shows the quality dialog over the window that has the focus and runs it until it closes; OK
// stores the chosen quality (0 to 100) at the address.
int JpgOpenOptionsGui(int32_t *quality);
// Interns the names of the dialog's items with the toolkit.
int tagInternNames(void);

} // extern "C"
