/*
 * Splits path names into folder, name and extension, asks the system about files and folders, and
 * settles where an output file may be written. The splitting methods work on the 16-bit text alone
 * and accept both '/' and '\' as separators, whether or not the path exists. The questions to the
 * system go through a narrow copy of the path. ValidateOutputFileName joins the two halves: it
 * splits the output name, checks its folder and may move the output to an alternative folder,
 * reporting through a message.
 */
#include "kestrum_ng/ksm_file_name.h"

#include "kestrum/platform/output_link.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Text = std::u16string;
constexpr size_t npos = Text::npos;

bool is_separator(char16_t c) {
    return c == u'/' || c == u'\\';
}

size_t last_separator(const Text &path) {
    // Counting from size down to 1 and reading i - 1 keeps the unsigned index from wrapping below
    // zero, also for an empty path.
    for (size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1]))
            return i - 1;
    return npos;
}

// The search covers the whole path, so a dot in a folder name can be found too;
// GetFileNameWithoutExt compares the result with the start of the name for that reason.
size_t extension_position(const Text &path, char16_t separator, bool first) {
    return first ? path.find(separator) : path.rfind(separator);
}

bool status_path(const CKSMString &path, std::string &narrow) {
    const Text &text = path.GetStdWString();
    // Names of fewer than two characters are refused, except a lone separator: "/" and "\" pass
    // and both become "/" below, while "a" does not reach the system.
    if (text.size() < 2 && !(text.size() == 1 && is_separator(text[0])))
        return false;
    narrow = path.GetStdString();
    if (narrow.size() == 1)
        narrow = "/";
    return true;
}

bool status(const CKSMString &path, struct stat &st) {
    std::string narrow;
    return status_path(path, narrow) && stat(narrow.c_str(), &st) == 0;
}

bool may(const CKSMString &path, int mode) {
    std::string narrow;
    // AT_EACCESS tests with the effective user and group, the ones that count when a file is
    // opened, instead of the real ones.
    return status_path(path, narrow) && faccessat(AT_FDCWD, narrow.c_str(), mode, AT_EACCESS) == 0;
}

// The directory part of an output name as the system sees it: a lone separator is the root, and
// a one-letter folder ("j" of "j/out.kwv") is a folder like any other.
std::string folder_path(const CKSMString &directory) {
    const Text &text = directory.GetStdWString();
    if (text.size() == 1 && is_separator(text[0]))
        return "/";
    return directory.GetStdString();
}

// Fills `st` as a by-product, which same_folder relies on. An empty directory is not a folder
// here; ValidateOutputFileName handles that case separately.
bool names_folder(const CKSMString &directory, struct stat &st) {
    const std::string narrow = folder_path(directory);
    return !narrow.empty() && stat(narrow.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folder_writable(const CKSMString &directory) {
    const std::string narrow = folder_path(directory);
    return faccessat(AT_FDCWD, narrow.c_str(), W_OK, AT_EACCESS) == 0;
}

bool same_folder(const CKSMString &a, const CKSMString &b) {
    struct stat sa, sb;
    // Device and inode together identify a folder, so "." and its full path compare as equal. Both
    // structures are filled before they are compared, because && stops at the first failure.
    return names_folder(a, sa) && names_folder(b, sb) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// No directory part at all, or only separators: on this system only '/' is a root.
bool is_root_or_none(const CKSMString &directory) {
    for (char16_t c : directory.GetStdWString())
        if (!is_separator(c))
            return false;
    return true;
}

bool exists(const CKSMString &path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing file.
    return lstat(path.GetStdString().c_str(), &st) == 0;
}

// False, with the reason in `message`, when the output names a folder, a pipe or a device.
bool refuse_special(const CKSMString &path, CKSMString &message) {
    const char *kind = kestrum::output_special_kind(path.GetStdString().c_str());
    if (!kind)
        return true;
    message.Format("The output file:\n '%s'\nis %s, not a file.\n", path.GetCStr(), kind);
    return false;
}

CKSMString formatted(const char16_t *format, const CKSMString &value) {
    CKSMString text;
    text.Format(format, value.GetStdWString().c_str());
    return text;
}

} // namespace

CKSMString CKSMFileName::GetFileExt(const CKSMString &path, char16_t separator, bool first) {
    const Text &text = path.GetStdWString();
    // The result keeps its separator: "a/b.tif" gives ".tif". A path without one gives an empty
    // string.
    if (text.size() < 2)
        return CKSMString();
    const size_t p = extension_position(text, separator, first);
    return p == npos ? CKSMString() : CKSMString(text.substr(p));
}

CKSMString CKSMFileName::GetPathWithoutFileExt(const CKSMString &path, char16_t separator,
                                               bool first) {
    const Text &text = path.GetStdWString();
    const size_t p = extension_position(text, separator, first);
    return p == npos ? path : CKSMString(text.substr(0, p));
}

CKSMString CKSMFileName::GetFileNameWithoutExt(const CKSMString &path, char16_t separator,
                                               bool first) {
    const Text &text = path.GetStdWString();
    const size_t p = extension_position(text, separator, first);
    const size_t s = last_separator(text);
    const size_t start = s == npos ? 0 : s + 1;
    // A dot before the name belongs to a folder: in "a.d/b" it is at 1 while the name starts at 4,
    // so the whole name "b" is returned. Without this test p - start would wrap around.
    if (p == npos || p < start)
        return CKSMString(text.substr(start));
    return CKSMString(text.substr(start, p - start));
}

CKSMString CKSMFileName::GetFileName(const CKSMString &path) {
    const Text &text = path.GetStdWString();
    const size_t s = last_separator(text);
    // A path that ends with a separator has an empty name.
    return s == npos ? path : CKSMString(text.substr(s + 1));
}

CKSMString CKSMFileName::GetFilePathWithoutFileName(const CKSMString &path, bool keepSeparator) {
    const Text &text = path.GetStdWString();
    const size_t s = last_separator(text);
    if (s == npos)
        return CKSMString();
    // The root keeps its separator even when none is asked for: "/out" gives "/", since an empty
    // result would mean no folder at all.
    if (keepSeparator || s == 0)
        return CKSMString(text.substr(0, s + 1));
    // Likewise "C:\x" gives "C:\", while "a/b/c" gives "a/b".
    if (s == 2 && text[1] == u':')
        return CKSMString(text.substr(0, 3));
    return CKSMString(text.substr(0, s));
}

CKSMString CKSMFileName::GetDriveLetter(const CKSMString &path) {
    const Text &text = path.GetStdWString();
    // "C:\x" gives "C"; a path without a colon comes back whole.
    const size_t colon = text.rfind(u':');
    return colon == npos ? path : CKSMString(text.substr(0, colon));
}

CKSMString CKSMFileName::Replace_Ext(const CKSMString &path, const CKSMString &newExtension,
                                     char16_t separator, bool first) {
    // The new extension is appended as given and must bring its own dot: "a.tif" with ".kwv" gives
    // "a.kwv". A path without an extension just gets it added.
    CKSMString result = GetPathWithoutFileExt(path, separator, first);
    result += newExtension;
    return result;
}

bool CKSMFileName::FileExists(const CKSMString &path) {
    struct stat st;
    // Whatever exists and is not a folder counts as a file, pipes and devices included.
    return status(path, st) && !S_ISDIR(st.st_mode);
}

bool CKSMFileName::IsDirectory(const CKSMString &path) {
    struct stat st;
    return status(path, st) && S_ISDIR(st.st_mode);
}

bool CKSMFileName::ReadPermission(const CKSMString &path) {
    return may(path, R_OK);
}

bool CKSMFileName::WritePermission(const CKSMString &path) {
    return may(path, W_OK);
}

bool CKSMFileName::GetCurrentWorkingDir(CKSMString &out) {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            out = buffer.c_str();
            return true;
        }
        // ERANGE means the buffer is too small, so it is doubled and tried again. Other failures
        // end the loop and leave `out` untouched.
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

void CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(CKSMString &path) {
    const Text &text = path.GetStdWString();
    // Cuts at the first CR or LF wherever it stands, so text after it goes as well: "a\nb" becomes
    // "a".
    const size_t end = text.find_first_of(u"\r\n");
    if (end != npos)
        path = CKSMString(text.substr(0, end));
}

// True means that outputPath can be used, possibly after being changed to a file in
// alternativeDir. The message is filled on refusal, but also on success when the output was moved
// with a notice, so callers must judge by the result and not by the message. When the named folder
// exists and is writable, both outputPath and message stay as they were.
bool CKSMFileName::ValidateOutputFileName(CKSMString &outputPath, const CKSMString &alternativeDir,
                                          CKSMString &message, bool shortDirectoryFallBack,
                                          bool unwritableFallBack) {
    if (!refuse_special(outputPath, message))
        return false;
    const CKSMString directory = GetFilePathWithoutFileName(outputPath, false);
    // Stays empty unless the named folder exists but is not writable; the later steps use it to
    // tell that case from a name without a directory.
    CKSMString why;
    struct stat st;
    if (names_folder(directory, st)) {
        if (folder_writable(directory))
            return true;
        why = formatted(u"The output file path:\n '%s'\nis NOT writable.\n", directory);
        if (!unwritableFallBack) {
            message = why;
            return false;
        }
    } else if (!shortDirectoryFallBack || !is_root_or_none(directory)) {
        // On this system only '/' is a root, and it always exists: a directory part such as
        // "j" or "C:" names a folder, which must exist.
        message.Format(u"The output file path:\n '%s'\ndoes NOT exist.\n",
                       directory.GetStdWString().c_str());
        return false;
    }
    if (!WritePermission(alternativeDir)) {
        message.Format(u"The alternative file path:\n '%s'\nis NOT writable.\n",
                       alternativeDir.GetStdWString().c_str());
        return false;
    }
    // Joined with '/' unless the alternative already ends with a separator ("/", "D:\").
    Text joined = alternativeDir.GetStdWString();
    if (!joined.empty() && !is_separator(joined.back()))
        joined.push_back(u'/');
    // For example "out.kwv" with the alternative "/tmp" becomes "/tmp/out.kwv"; the folder part of
    // the original name is dropped.
    joined += GetFileName(outputPath).GetStdWString();
    const CKSMString moved(joined);
    // A name without a directory goes to the current folder anyway: no notice, and the rule of
    // the named output for a file there.
    if (why.GetStdWString().empty() && same_folder(alternativeDir, CKSMString("."))) {
        outputPath = moved;
        return true;
    }
    if (why.GetStdWString().empty())
        why = formatted(u"The output file name:\n '%s'\nhas no directory.\n", outputPath);
    // The person named another folder: a file there is theirs, never replaced.
    if (exists(moved)) {
        message = why;
        message += formatted(u"The file:\n '%s'\nalready exists in the alternative file path, "
                             u"and is NOT replaced.\n",
                             moved);
        return false;
    }
    outputPath = moved;
    message = why;
    message += formatted(u"The output file is written to:\n '%s'\n", moved);
    return true;
}

// Shows how the splitting methods take one path apart, with '.' as the extension mark and the last
// one in the path deciding.
CKSMString CKSMFileName::Test(const CKSMString &path) {
    CKSMString report;
    const auto add = [&report](const char16_t *format, const CKSMString &value) {
        CKSMString block;
        block.Format(format, value.GetStdWString().c_str());
        report += block;
    };
    add(u"file name:\n '%s'\n", path);
    add(u"GetFileExt:\n '%s'\n", GetFileExt(path, u'.', false));
    add(u"GetPathWithoutFileAndExt:\n '%s'\n", GetPathWithoutFileExt(path, u'.', false));
    add(u"GetFilePathWithoutFileName:\n '%s'\n", GetFilePathWithoutFileName(path, false));
    add(u"GetDriveLetter:\n '%s'\n", GetDriveLetter(path));
    add(u"GetFileNameWithoutExt:\n '%s'\n", GetFileNameWithoutExt(path, u'.', false));
    add(u"GetFileName:\n '%s'\n", GetFileName(path));
    return report;
}
