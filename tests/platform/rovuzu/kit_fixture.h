#pragma once
// What the toolkit's tests share: the toolkit started once (offscreen), the test bundle and a
// wait on the event loop.
#include "rovuzu/rovuzu.h"

#include <functional>
#include <string>

namespace kit_test {

// Starts the toolkit (once per test program).
void start();
// The test bundle kit_test.vr of the build's installation tree (opened once, never closed).
vresource *bundle();
// Runs the event loop until `done` holds or `ms` milliseconds have passed; returns `done()`. The
// default is a minute: on a loaded machine a window or a child can take far longer than usual.
bool wait_for(const std::function<bool()> &done, int ms = 60000);
// The item of a dialog (at any depth) with a tag.
vdialogItem *item(vdialog *d, const char *tag);

} // namespace kit_test
