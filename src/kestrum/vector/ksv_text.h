#pragma once
// Numbers of the vector text records, written and read without regard to the process's locale:
// coordinates with a fixed number of decimals and no trailing zeros, general numbers as "%g" in
// the C locale, and a scanner of comma-separated record fields that converts as sscanf does,
// counting the fields converted before the first that fails.

#include <cstdint>
#include <string>

namespace kestrum::vector {

// value rounded to `decimals` places (floor(v * 10^p + 0.5) / 10^p), printed with that many
// decimals, trailing zeros and then a trailing point removed.
void append_coord(std::string &out, double value, int decimals);
// "%g": six significant digits, trailing zeros dropped.
void append_general(std::string &out, double value);
void append_int(std::string &out, long value);

// One record's fields after its attribute field, separated by commas.
class FieldScanner {
  public:
    explicit FieldScanner(const char *text) : p_(text) {}
    // Each reads one field and the comma after it; false when the field does not convert (the
    // separator after a field that converted is looked for by the next read).
    bool real(double &value);
    bool real(float &value);
    bool integer(int32_t &value);
    bool short_int(int16_t &value);
    // Text up to the next comma, at least one character; a longer text keeps its first
    // `max_length` characters.
    bool word(std::string &value, size_t max_length);
    int count() const { return count_; }
    const char *rest() const { return p_; }

  private:
    bool separator();
    const char *p_;
    int count_ = 0;
    bool started_ = false;
};

} // namespace kestrum::vector
