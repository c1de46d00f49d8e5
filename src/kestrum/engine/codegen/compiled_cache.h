#pragma once
// Libraries of generated formula code kept between opens and processes in the user's private
// cache directory ("compiled" in the private temporary directory, mode 0700), each under a hash of
// its source and of the compile command, so that a formula is compiled once.
//
// Each entry is two files written atomically: "<hash>.so" and "<hash>.key", which holds a digest
// of the library's bytes and the whole text the hash was made of. A library is loaded only when
// both files are regular files of the user's own, closed to others, the key text equals the one
// wanted and the library's bytes match the digest: a damaged, foreign or colliding entry is never
// loaded (it is built again and replaced).

#include <string>

namespace kestrum::engine {

// The text a library of this generated source is kept under: the source and the identity of the
// compile command (its path and text, and the compiler it runs).
std::string compiled_key(const std::string &source, const std::string &command);

// Loads the cached library of `key`; null when there is none that passes the checks.
void *load_compiled(const std::string &key);

// Moves the library just built at `built` into the cache under `key`; false (the file left where
// it is) when the cache cannot take it.
bool store_compiled(const std::string &key, const char *built);

} // namespace kestrum::engine
