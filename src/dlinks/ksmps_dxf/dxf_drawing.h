#pragma once
// ksmps_dxf's run, as a function for the program, the tests and the fuzz target: the command
// line of a dynamic link, its PostScript or extents line on standard output, the exit status.

int ksmps_dxf_main(int argc, char **argv);
