#pragma once
// What the sources of the HDF product library share: HDF4's interfaces and the readers of
// attribute text.

#include "ksmhdf/ksmhdf.h"
#include "ksmhdf/metadata_text.h"

#include <hdf/mfhdf.h>

#include <string>

namespace ksmhdf {

// Attribute texts longer than this are refused (no metadata text comes near it).
constexpr int64_t kMaxAttributeBytes = 64 << 20;
// The record buffer of a Vdata class read as text; a longer record gives no value.
constexpr int32 kMaxRecordBytes = 66000;

// The text of an attribute of an SD object (file or data set), read into a buffer sized from
// the attribute and ended. False when it is not there or cannot be read.
bool read_attribute_text(int32 object, const char *attribute, std::string *text);
// The directory part of a path with its final "/"; empty without one.
std::string directory_of(const char *file);

} // namespace ksmhdf
