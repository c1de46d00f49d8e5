#pragma once
// The current image window (null for none): the shell's and the batch request road's own. The
// features are given their window, or ask the window model's app_current_window().
struct DestStruct;
extern DestStruct *current_dest;
