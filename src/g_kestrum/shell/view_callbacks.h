#pragma once
// The display engine's numbered callbacks into the main program.
void register_view_callbacks();
