#pragma once
// What the layer's sources share beside the public headers.

#include <string>

namespace wavelet {

// The process's geodetic folder as WVLSetGDTPath set it (empty until set). A copy, so that the
// layer's own look-ups keep no thread-local storage: the layer is also loaded with plug-ins, where
// such storage is allocated when a thread first touches it.
std::string gdt_path();

} // namespace wavelet
