// Writing resource files, through the core library's one way of replacing a file.
#include "kestrum/platform/file_replace.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"

#include <cstring>

void vresourceWriteFile(const vresource *root, const char *path) {
    if (!root || !path || !*path)
        vexRaise(vexKind::BadArgument, "no resource or file name");
    int error = 0;
    if (kestrum::replace_file(path, rovuzu::serialize_resource(root), &error) !=
        kestrum::ReplaceStep::none)
        vexRaise(vexKind::Io, std::string("cannot write ") + path + ": " + std::strerror(error));
}
