#pragma once
// The recording double of the 3-D view library that the probe links in its place.
#include <string>
#include <vector>

struct KSM3d_view;

KSM3d_view *ksm3d_double_view(bool stereo_capable);
// The calls recorded since the last take, one line each ("mouse_down 2 0 10 20").
std::vector<std::string> ksm3d_double_take_log();
