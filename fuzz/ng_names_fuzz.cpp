// Path and text operations of the object layer on arbitrary text: every file-name operation on
// the path as given and with its separators swapped, splitting, token insertion, both Format
// forms and the names AddNewRegion chooses. Input: up to three texts separated by NUL bytes
// (path, second text, third text).

#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_file_name.h"
#include "kestrum_ng/ksm_string.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace {

void file_name_operations(const CKSMString &path, const CKSMString &other) {
    for (const char16_t separator : {u'.', u'_'}) {
        for (const bool first : {false, true}) {
            (void)CKSMFileName::GetFileExt(path, separator, first);
            (void)CKSMFileName::GetPathWithoutFileExt(path, separator, first);
            (void)CKSMFileName::GetFileNameWithoutExt(path, separator, first);
            (void)CKSMFileName::Replace_Ext(path, other, separator, first);
        }
    }
    (void)CKSMFileName::GetFileName(path);
    (void)CKSMFileName::GetFilePathWithoutFileName(path, false);
    (void)CKSMFileName::GetFilePathWithoutFileName(path, true);
    (void)CKSMFileName::GetDriveLetter(path);
    (void)CKSMFileName::FileExists(path);
    (void)CKSMFileName::IsDirectory(path);
    (void)CKSMFileName::ReadPermission(path);
    (void)CKSMFileName::WritePermission(path);
    (void)CKSMFileName::Test(path);
    CKSMString stripped = path;
    CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(stripped);
    for (const bool fall_back : {false, true}) {
        CKSMString output = path, message;
        (void)CKSMFileName::ValidateOutputFileName(output, other, message, fall_back, fall_back);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<std::string> texts(3);
    size_t piece = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && piece < 2)
            ++piece;
        else if (data[i] != 0)
            texts[piece].push_back(static_cast<char>(data[i]));
    }
    const CKSMString path(texts[0].c_str()), second(texts[1].c_str()), third(texts[2].c_str());

    std::string swapped = texts[0];
    for (char &c : swapped)
        c = c == '/' ? '\\' : c == '\\' ? '/' : c;
    file_name_operations(path, second);
    file_name_operations(CKSMString(swapped.c_str()), second);

    std::list<CKSMString> pieces;
    (void)path.SplitAtGivenSeparator(pieces, second);
    CKSMString out;
    (void)CKSMString::AddTokenInFrontOfEveryOtherToken(out, path, second, third);
    const std::u16string &wide_second = second.GetStdWString();
    const std::u16string &wide_third = third.GetStdWString();
    if (!wide_second.empty() && !wide_third.empty())
        (void)CKSMString::AddTokenInFrontOfEveryOtherToken(out, path, wide_second[0],
                                                           wide_third[0]);

    // The texts as arguments, and the path as a 16-bit format whose conversions are made
    // literal (the arguments of a format from outside could not be known).
    CKSMString formatted;
    formatted.Format("%s|%d|%s", texts[0].c_str(), static_cast<int>(size), texts[1].c_str());
    std::u16string format;
    for (char16_t c : path.GetStdWString()) {
        format.push_back(c);
        if (c == u'%')
            format.push_back(u'%');
    }
    format += u"%s%c%d";
    formatted.Format(format.c_str(), wide_second.c_str(), u'x', 7);

    // Region names: the given name three times, then its variants.
    CKSMDatasetHeader header;
    const std::vector<double> x{1.0, 2.0}, y{3.0, 4.0};
    for (int i = 0; i < 3; ++i)
        (void)header.AddNewRegion(texts[0].c_str(), x, y);
    (void)header.FindRegion(texts[1].c_str());
    return 0;
}
