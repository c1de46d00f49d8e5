// The least forms of the subsystems the main program reaches that are not built yet: their
// entry points answer "nothing running".
#include "later.h"

#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <string>
#include <vector>

void not_yet_implemented() {
    g_pop_warning(app_main_window(), "%s", "This Feature is\nNot Yet Implemented on this platform");
}
