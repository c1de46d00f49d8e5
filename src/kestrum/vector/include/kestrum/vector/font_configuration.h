#pragma once
// fontconfig's configuration for the life of the process, read before Qt or anything else asks
// fontconfig for a font.

namespace kestrum {

// Reads fontconfig's configuration of the process and then, when `extra_file` names a file
// that exists, that file into it. fontconfig keeps the configuration until the process ends and
// links a pattern to its values by offsets rather than pointers, which the leak check at exit
// cannot follow: it would take the patterns of the configuration's rules for leaks. So the
// reading runs with the check off for what this thread allocates meanwhile (only in builds
// with the leak check). Call it before the program's first use of fonts.
void load_font_configuration(const char *extra_file = nullptr);

} // namespace kestrum
