#pragma once
// The reader of GIS-GEOSPOT description files (the raster header ".hdr", report ".rep" and
// raster source information ".rsc" of a product): records of at most 78 characters, each keyword
// line checked against the dictionary of keywords (file kind, indexes, value type and count,
// bounds, dependencies), handed to the program's handler for its value type and stored; every
// problem reported as a numbered message with a severity.

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrum::imp::geospot {

enum ValueType {
    kNone,
    kInteger,
    kFloat,
    kDate,
    kTime,
    kString,
    kText,
    kPath,
    kVersion,
    kLinear,
    kAngle,
    kAngNone,
    kAngLin,
    kStrVer,
    kTypes
};

enum FileKind { kDescription = 0, kReport = 1, kRasterHeader = 2, kSourceInformation = 3 };

// Consistency checks and run-time counts and bounds of some keywords.
enum class Check {
    kNone,
    kSizeUnits,
    kSpheroid,
    kParallels,
    kReservedCount,
    kReservedValue,
    kSensorCount
};

struct Keyword {
    std::string name; // indexes written ":::"
    bool required = false;
    int indexes = 0;
    int kind = 0;
    std::string link;
    unsigned flags = 0;
    int type = kNone;
    int count = 1; // 99: decided at run time
    bool has_lower = false, has_upper = false;
    double lower = 0, upper = 0;
    std::vector<std::string> allowed;
    Check check = Check::kNone;
    // Stored values by (first index, second index), 0 for an index the keyword lacks.
    std::map<std::pair<int, int>, std::vector<std::string>> values;
};

// The text of a message code and its severity (0 information to 5 unknown).
const char *message_text(int code);
int severity(int code);

// Degrees of a packed DDDMMSS[.fraction] value.
double dms_degrees(double packed);

class Reader {
  public:
    // Called for every line that passes its type's syntax check, with the line's values; the
    // results of the INTEGER, STRING and STRVER handlers become the line's message code.
    using Handler = std::function<int(const std::vector<std::string> &values)>;

    Reader();
    // 0, or 7 when the dictionary is not whole.
    int initialise();
    // Reads a whole file (opened by path with its case variants when file is null): the highest
    // severity met, 3 when the file cannot be opened.
    int read_file(FILE *file, const std::string &path, int kind);

    Handler handlers[kTypes];
    // Where the messages go (the standard error stream by default).
    FILE *messages = nullptr;

    // The keyword line being handled.
    const Keyword *current() const { return current_; }
    int index1() const { return index1_; }
    int index2() const { return index2_; }

    Keyword *find(const std::string &name);
    // A stored integer value; false when there is none.
    bool stored_int(const std::string &name, int i1, int i2, long long *value);

  private:
    struct FileState {
        std::string path;
        int kind = 0;
        int highest = 0;
        int errors = 0;
        bool first_seen = false;
    };
    int report(FileState &s, int code, const std::string &before, const std::string &after);
    int process(FileState &s, Keyword &k, int i1, int i2, const std::vector<std::string> &values);
    int syntax(const Keyword &k, const std::vector<std::string> &values) const;
    int bounds(const Keyword &k, int i1, const std::vector<std::string> &values, int *code);
    int value_count(const Keyword &k, int i1, int *expected);
    void final_check(FileState &s);
    int consistency(const Keyword &k, int i1);

    std::vector<Keyword> dictionary_;
    std::map<std::string, size_t> index_;
    const Keyword *current_ = nullptr;
    int index1_ = 0, index2_ = 0;
};

// Opens path for reading as bytes: as given, all upper case, all lower case, and each with ";1".
FILE *open_case_variants(const std::string &path);

} // namespace kestrum::imp::geospot
