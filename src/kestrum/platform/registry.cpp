/*
 * Stores two hives of keys and typed values as text files and gives handle-based access to them.
 * Nothing is cached between calls: a lookup loads and parses the whole hive file, then searches
 * the resulting vector. Changes go through update, which takes a lock, loads the keys, lets a
 * callback alter them and replaces the file with the new text. Lookups take no lock and rely on
 * the file being replaced as a whole. The parser and the serialiser must stay matched, since each
 * change rewrites the file from what was parsed.
 */
#include "kestrum/platform/registry.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "private_temp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Hive file format, one key a section:
//   [Software\Nordvane Imaging\Common]
//   "DatasetSearchPath"=1:/opt/kestrum/examples\x00
// A value line holds the quoted name (@ for the unnamed value), the type number and the raw
// bytes with C escapes (\\, \", \n, \r, \t and \xHH for anything else unprintable).

struct ksm_regkey {
    // A handle is only a hive and a normalised path; it keeps no file or lock open. If the key
    // disappears, the handle stays usable: queries fail and setting a value makes the key again.
    int hive;
    std::string path;
};

namespace {

struct Value {
    // Empty for the unnamed value, which is written as @.
    std::string name;
    uint32_t type;
    // Raw bytes, which may include zero bytes; the size counts, not a terminator.
    std::string bytes;
};
struct Key {
    std::string path;
    std::vector<Value> values;
};

bool iequal(const std::string &a, const std::string &b) {
    return KSS_strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Key paths: "/" accepted for "\", no leading, trailing or doubled separators.
std::string normalise_path(const char *path) {
    std::string out;
    for (const char *p = path ? path : ""; *p; ++p) {
        char c = *p == '/' ? '\\' : *p;
        // Drops a separator at the start or after another one; the loop below removes one left at
        // the end. "/a//b/" becomes "a\b".
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string hive_dir(int hive) {
    // The environment is read afresh on each call, and a variable set to nothing counts as unset.
    // The override serves both hives, in separate subdirectories.
    const char *over = getenv("KSM_REGISTRY_DIR");
    if (over && *over)
        return std::string(over) + (hive == KSM_HKEY_LOCAL_MACHINE ? "/machine" : "/user");
    if (hive == KSM_HKEY_LOCAL_MACHINE)
        return "/etc/kestrum";
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/kestrum";
    const char *home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/kestrum";
    // Without HOME the user's home comes from the user database, never from a shared directory
    // in which anyone could have made the hive first.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.config/kestrum";
    // The last resort is a path that ordinarily does not exist, so that lookups find an empty hive
    // there.
    std::string private_dir;
    return kestrum::private_temp_dir(private_dir) ? private_dir + "/config"
                                                  : std::string("/nonexistent/.config/kestrum");
}

std::string hive_file(int hive) {
    return hive_dir(hive) + "/registry";
}

std::string escape(const std::string &s) {
    std::string out;
    static const char hex[] = "0123456789abcdef";
    // The bytes must be unsigned: as signed chars, those from 0x80 up would be negative, pass the
    // control character test and index hex out of range. As it is they go out unchanged, so UTF-8
    // text stays readable. Line ends must be escaped because parse splits on \n and strips a final
    // \r.
    for (unsigned char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

int hexval(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes escapes from s[i] up to an unescaped terminator (or the end when term is 0).
std::string unescape(const std::string &s, size_t &i, char term) {
    std::string out;
    // Stops with i on the terminator, not past it, so a caller can tell a closing quote from the
    // end of the line.
    while (i < s.size() && s[i] != term) {
        char c = s[i++];
        // A lone backslash at the very end is kept as a plain character.
        if (c != '\\' || i >= s.size()) {
            out += c;
            continue;
        }
        char e = s[i++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Exactly two digits are taken, so "\x414" gives "A4". Without two valid digits only
            // the "\x" is dropped and what follows is read as ordinary text.
            int h = i < s.size() ? hexval(s[i]) : -1;
            int l = i + 1 < s.size() ? hexval(s[i + 1]) : -1;
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
            }
            break;
        }
        default:
            out += e;
        }
    }
    return out;
}

// Lines that do not fit the format are skipped without an error. As update writes back only the
// parsed keys, such lines and any comments disappear with the next change to the hive.
std::vector<Key> parse(const std::string &text) {
    std::vector<Key> keys;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // The last bracket closes the section, so a path may itself contain "]".
            size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0)
                continue;
            keys.push_back({normalise_path(line.substr(1, close - 1).c_str()), {}});
            continue;
        }
        // A value before the first section belongs to no key.
        if (keys.empty())
            continue;
        Value v;
        size_t i = 0;
        if (line[0] == '@') {
            i = 1;
        } else if (line[0] == '"') {
            i = 1;
            v.name = unescape(line, i, '"');
            if (i >= line.size())
                continue;
            ++i;
        } else {
            continue;
        }
        if (i >= line.size() || line[i] != '=')
            continue;
        ++i;
        // Only the first colon after "=" separates the type, so the bytes may hold more of them:
        // "1:/a:/b" is type 1 with the bytes "/a:/b".
        size_t colon = line.find(':', i);
        if (colon == std::string::npos)
            continue;
        char *end = nullptr;
        std::string num = line.substr(i, colon - i);
        unsigned long t = strtoul(num.c_str(), &end, 10);
        // The whole text before the colon must be a number, and one that fits the 32-bit type
        // field.
        if (num.empty() || *end || t > 0xffffffffUL)
            continue;
        v.type = static_cast<uint32_t>(t);
        i = colon + 1;
        v.bytes = unescape(line, i, 0);
        keys.back().values.push_back(std::move(v));
    }
    return keys;
}

// The order of keys and values is kept and the same keys give the same text; update relies on that
// to recognise a change that alters nothing.
std::string serialise(const std::vector<Key> &keys) {
    std::string out = "# Kestrum registry; written by the suite, edit with care\n";
    for (const Key &k : keys) {
        out += "[" + k.path + "]\n";
        for (const Value &v : k.values) {
            out += v.name.empty() ? std::string("@") : "\"" + escape(v.name) + "\"";
            out += "=" + std::to_string(v.type) + ":" + escape(v.bytes) + "\n";
        }
    }
    return out;
}

// The keys of a hive: none when its file does not exist yet. False (with the error recorded)
// when the file exists but cannot be read: an update must then leave it alone rather than
// replace it with what little it knows.
// The file's text in *file (empty when there is none yet).
bool load(int hive, std::vector<Key> &keys, std::string *file = nullptr) {
    keys.clear();
    const std::string name = hive_file(hive);
    std::string local;
    std::string &text = file ? *file : local;
    text.clear();
    FILE *f = fopen(name.c_str(), "rbe");
    if (!f) {
        if (errno == ENOENT)
            return true;
        kss_syserror::cannot_open_file(name.c_str());
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    // Both are taken before fclose, which may change errno itself.
    const bool failed = ferror(f) != 0;
    const int error = errno;
    fclose(f);
    if (failed) {
        errno = error;
        kss_syserror::cannot_read_file(name.c_str());
        return false;
    }
    keys = parse(text);
    return true;
}

std::vector<Key> load(int hive) {
    std::vector<Key> keys;
    // The result is dropped on purpose of lookups: a hive that cannot be read looks empty to them,
    // with the error recorded by the other load.
    load(hive, keys);
    return keys;
}

int make_dirs(const std::string &dir) {
    std::string cur;
    size_t i = 0;
    // Makes each leading part in turn: for "/a/b" the empty part before the first slash is
    // skipped, then "/a" and "/a/b" are made. Parts that exist are accepted and keep their mode.
    while (i <= dir.size()) {
        size_t next = dir.find('/', i);
        if (next == std::string::npos)
            next = dir.size();
        cur = dir.substr(0, next);
        if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
        i = next + 1;
    }
    return 0;
}

// Read-modify-write of a hive under an exclusive lock; the new file replaces the old atomically.
// A change that leaves the file's text as it is writes nothing.
template <typename Fn> int update(int hive, Fn &&change) {
    std::string dir = hive_dir(hive);
    if (make_dirs(dir) != 0)
        return 1;
    // The lock is on a file of its own because the registry file is replaced: a lock on that would
    // stay with the old file while others opened the new one.
    int lock = open((dir + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return 1;
    // Must come before the load; otherwise another update could write between our read and our
    // replacement, and its change would be lost.
    flock(lock, LOCK_EX);
    int rc = 1;
    std::vector<Key> keys;
    std::string text;
    // A callback that returns false abandons the update: nothing is written and the result is 1.
    if (load(hive, keys, &text) && change(keys)) {
        const std::string changed = serialise(keys);
        if ((!text.empty() && changed == text) ||
            kestrum::replace_file(hive_file(hive).c_str(), changed) == kestrum::ReplaceStep::none)
            rc = 0;
    }
    flock(lock, LOCK_UN);
    close(lock);
    return rc;
}

// The first match wins. The pointer leads into the vector, so it must not be used after a key has
// been added.
Key *find_key(std::vector<Key> &keys, const std::string &path) {
    for (Key &k : keys)
        if (iequal(k.path, path))
            return &k;
    return nullptr;
}

// A null name means the unnamed value, like an empty one.
Value *find_value(Key &key, const char *name) {
    std::string n = name ? name : "";
    for (Value &v : key.values)
        if (iequal(v.name, n))
            return &v;
    return nullptr;
}

bool valid_hive(int hive) {
    return hive == KSM_HKEY_CURRENT_USER || hive == KSM_HKEY_LOCAL_MACHINE;
}

} // namespace

extern "C" {

int ksm_reg_key_exists(int hive, const char *path) {
    if (!valid_hive(hive) || !path)
        return 0;
    std::vector<Key> keys = load(hive);
    std::string p = normalise_path(path);
    if (find_key(keys, p))
        return 1;
    // A key exists also when it only has sub-keys.
    std::string prefix = p + "\\";
    // The separator at the end of the prefix keeps to whole path parts: with only "a\bc\d" in the
    // file, "a\bc" exists but "a\b" does not.
    for (const Key &k : keys)
        if (k.path.size() > prefix.size() && iequal(k.path.substr(0, prefix.size()), prefix))
            return 1;
    return 0;
}

int ksm_reg_open_key(int hive, const char *path, ksm_regkey **key) {
    if (!key)
        return 1;
    *key = nullptr;
    // A key that exists only through its sub-keys can be opened too; it has no values until some
    // are set. The handle made below is the caller's to release with ksm_reg_close_key.
    if (!ksm_reg_key_exists(hive, path))
        return 1;
    *key = new ksm_regkey{hive, normalise_path(path)};
    return 0;
}

int ksm_reg_create_key(int hive, const char *path, ksm_regkey **key) {
    if (key)
        *key = nullptr;
    if (!valid_hive(hive) || !path)
        return 1;
    std::string p = normalise_path(path);
    if (p.empty())
        return 1;
    int rc = update(hive, [&](std::vector<Key> &keys) {
        // Creating a key that is there already succeeds and keeps its values. Parent keys get no
        // section of their own; ksm_reg_key_exists finds them through the sub-key.
        if (!find_key(keys, p))
            keys.push_back({p, {}});
        return true;
    });
    if (rc == 0 && key)
        *key = new ksm_regkey{hive, p};
    return rc;
}

void ksm_reg_close_key(ksm_regkey *key) {
    delete key;
}

int ksm_reg_query_value(ksm_regkey *key, const char *name, uint32_t *type, void *data,
                        uint32_t *size) {
    if (!key)
        return 1;
    std::vector<Key> keys = load(key->hive);
    Key *k = find_key(keys, key->path);
    Value *v = k ? find_value(*k, name) : nullptr;
    if (!v)
        return 1;
    if (type)
        *type = v->type;
    // With neither size nor data the call just tests for the value and reports its type.
    if (!size)
        return data ? 1 : 0;
    // *size is the room on entry and the needed size on return, also when the room was too small:
    // a 5-byte value with room for 4 returns 1 and sets *size to 5, so the caller can retry. No
    // terminator is added.
    uint32_t need = static_cast<uint32_t>(v->bytes.size());
    uint32_t room = *size;
    *size = need;
    if (!data)
        return 0;
    if (need > room)
        return 1;
    memcpy(data, v->bytes.data(), need);
    return 0;
}

int ksm_reg_set_values(ksm_regkey *key, const ksm_reg_value *values, int count, int *failed) {
    if (failed)
        *failed = 0;
    if (!key || count < 0 || (!values && count))
        return 1;
    // The whole batch is checked before the hive is touched, so bad input changes nothing.
    for (int i = 0; i < count; ++i)
        if (!values[i].data && values[i].size)
            return 1;
    // Index of the first value that differs from the stored one; when the update fails it is
    // reported through *failed.
    int first_change = -1;
    // All values go into one update, so they reach the file together or not at all.
    const int rc = update(key->hive, [&](std::vector<Key> &keys) {
        first_change = -1;
        Key *k = find_key(keys, key->path);
        if (!k) {
            keys.push_back({key->path, {}});
            k = &keys.back();
            first_change = 0;
        }
        for (int i = 0; i < count; ++i) {
            const ksm_reg_value &in = values[i];
            std::string bytes(static_cast<const char *>(in.data), in.data ? in.size : 0);
            Value *v = find_value(*k, in.name);
            // An equal value does not count as a change. If a name occurs twice in the batch, the
            // later entry wins.
            if (v && v->type == in.type && v->bytes == bytes)
                continue;
            if (first_change < 0)
                first_change = i;
            if (v) {
                v->type = in.type;
                v->bytes = std::move(bytes);
            } else {
                k->values.push_back({in.name ? in.name : "", in.type, std::move(bytes)});
            }
        }
        return true;
    });
    if (rc != 0 && failed)
        *failed = first_change < 0 ? 0 : first_change;
    return rc;
}

int ksm_reg_set_value(ksm_regkey *key, const char *name, uint32_t type, const void *data,
                      uint32_t size) {
    const ksm_reg_value value{name, type, data, size};
    return ksm_reg_set_values(key, &value, 1, nullptr);
}

int ksm_reg_delete_value(ksm_regkey *key, const char *name) {
    if (!key)
        return 1;
    bool found = false;
    int rc = update(key->hive, [&](std::vector<Key> &keys) {
        Key *k = find_key(keys, key->path);
        // Returning false for a missing key or value makes update leave the file alone.
        if (!k)
            return false;
        std::string n = name ? name : "";
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (iequal(it->name, n)) {
                // The erase invalidates the iterator, so the loop must be left at once. The key
                // itself stays, even without values.
                k->values.erase(it);
                found = true;
                return true;
            }
        }
        return false;
    });
    return found ? rc : 1;
}

char *ksm_reg_hive_dir(int hive) {
    return strsave(hive_dir(hive).c_str());
}

} // extern "C"

int ksm_reg_query_first_value(int hive, const char *const *paths, int count, const char *name,
                              uint32_t *type, std::string *bytes) {
    if (!valid_hive(hive) || !paths)
        return -1;
    // Loaded once for all the paths, so they are searched in the same state of the hive. The
    // result is the index of the first path that has the value; null entries are passed over, and
    // -1 means that none has it.
    std::vector<Key> keys = load(hive);
    for (int k = 0; k < count; ++k) {
        Key *key = paths[k] ? find_key(keys, normalise_path(paths[k])) : nullptr;
        Value *v = key ? find_value(*key, name) : nullptr;
        if (!v)
            continue;
        if (type)
            *type = v->type;
        // Moving is fine because the keys are this call's own copy and are not used again.
        if (bytes)
            *bytes = std::move(v->bytes);
        return k;
    }
    return -1;
}
