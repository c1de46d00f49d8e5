#include "kestrum_ng/ksm_file_name.h"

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
    for (size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1]))
            return i - 1;
    return npos;
}

size_t extension_position(const Text &path, char16_t separator, bool first) {
    return first ? path.find(separator) : path.rfind(separator);
}

bool status_path(const CKSMString &path, std::string &narrow) {
    const Text &text = path.GetStdWString();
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
    return status_path(path, narrow) && faccessat(AT_FDCWD, narrow.c_str(), mode, AT_EACCESS) == 0;
}

} // namespace

CKSMString CKSMFileName::GetFileExt(const CKSMString &path, char16_t separator, bool first) {
    const Text &text = path.GetStdWString();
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
    if (p == npos || p < start)
        return CKSMString(text.substr(start));
    return CKSMString(text.substr(start, p - start));
}

CKSMString CKSMFileName::GetFileName(const CKSMString &path) {
    const Text &text = path.GetStdWString();
    const size_t s = last_separator(text);
    return s == npos ? path : CKSMString(text.substr(s + 1));
}

CKSMString CKSMFileName::GetFilePathWithoutFileName(const CKSMString &path, bool keepSeparator) {
    const Text &text = path.GetStdWString();
    const size_t s = last_separator(text);
    if (s == npos)
        return CKSMString();
    if (keepSeparator || s == 0)
        return CKSMString(text.substr(0, s + 1));
    if (s == 2 && text[1] == u':')
        return CKSMString(text.substr(0, 3));
    return CKSMString(text.substr(0, s));
}

CKSMString CKSMFileName::GetDriveLetter(const CKSMString &path) {
    const Text &text = path.GetStdWString();
    const size_t colon = text.rfind(u':');
    return colon == npos ? path : CKSMString(text.substr(0, colon));
}

CKSMString CKSMFileName::Replace_Ext(const CKSMString &path, const CKSMString &newExtension,
                                     char16_t separator, bool first) {
    CKSMString result = GetPathWithoutFileExt(path, separator, first);
    result += newExtension;
    return result;
}

bool CKSMFileName::FileExists(const CKSMString &path) {
    struct stat st;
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
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

void CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(CKSMString &path) {
    const Text &text = path.GetStdWString();
    const size_t end = text.find_first_of(u"\r\n");
    if (end != npos)
        path = CKSMString(text.substr(0, end));
}

bool CKSMFileName::ValidateOutputFileName(CKSMString &outputPath, const CKSMString &alternativeDir,
                                          CKSMString &message, bool shortDirectoryFallBack,
                                          bool unwritableFallBack) {
    const CKSMString directory = GetFilePathWithoutFileName(outputPath, false);
    bool fall_back = false;
    if (IsDirectory(directory)) {
        if (WritePermission(directory))
            return true;
        if (!unwritableFallBack) {
            message.Format(u"The output file path:\n '%s'\nis NOT writable.\n",
                           directory.GetStdWString().c_str());
            return false;
        }
        fall_back = true;
    } else if (shortDirectoryFallBack && directory.GetStdWString().size() <= 3) {
        fall_back = true;
    } else {
        message.Format(u"The output file path:\n '%s'\ndoes NOT exist.\n",
                       directory.GetStdWString().c_str());
        return false;
    }
    if (fall_back && WritePermission(alternativeDir)) {
        // Joined with '/' unless the alternative already ends with a separator ("/", "D:\").
        Text joined = alternativeDir.GetStdWString();
        if (!joined.empty() && !is_separator(joined.back()))
            joined.push_back(u'/');
        joined += GetFileName(outputPath).GetStdWString();
        outputPath = CKSMString(joined);
        return true;
    }
    message.Format(u"The alternative file path:\n '%s'\nis NOT writable.\n",
                   alternativeDir.GetStdWString().c_str());
    return false;
}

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
