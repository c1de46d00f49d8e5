#pragma once
// Path operations of the object layer. Both '\' and '/' separate directories, and results keep
// the caller's separators. The extension separator is a parameter; `first` takes its first
// occurrence in the whole path (directories included), otherwise its last. A separator at
// position 0 is the root; "C:\" counts as a directory only when the second character is ':'.
// File-system questions use the narrowed bytes of the path.

#include "kestrum_ng/ksm_string.h"

class CKSMFileName {
  public:
    static CKSMString GetFileExt(const CKSMString &path, char16_t separator, bool first);
    static CKSMString GetPathWithoutFileExt(const CKSMString &path, char16_t separator, bool first);
    static CKSMString GetFileNameWithoutExt(const CKSMString &path, char16_t separator, bool first);
    static CKSMString GetFileName(const CKSMString &path);
    static CKSMString GetFilePathWithoutFileName(const CKSMString &path, bool keepSeparator);
    static CKSMString GetDriveLetter(const CKSMString &path);
    static CKSMString Replace_Ext(const CKSMString &path, const CKSMString &newExtension,
                                  char16_t separator, bool first);

    // Paths under 2 characters (other than a lone separator, the root) answer false, as does a
    // path whose status cannot be read.
    static bool FileExists(const CKSMString &path); // exists and is not a directory
    static bool IsDirectory(const CKSMString &path);
    static bool ReadPermission(const CKSMString &path);  // the caller may read it
    static bool WritePermission(const CKSMString &path); // the caller may write it
    static bool GetCurrentWorkingDir(CKSMString &out);

    // Ends the text before its first carriage return or line feed.
    static void StripAnyCR_LF_FromTheEndOfTheFileName(CKSMString &path);
    // True when the output's directory is writable, or when the output was moved into the
    // alternative directory (when the name has no directory part and `shortDirectoryFallBack`,
    // or when its directory is not writable and `unwritableFallBack`); otherwise false with the
    // reason in `message`. Only '/' is a root: a directory part such as "j" must exist. A move
    // to a folder other than the current one leaves in `message` why and where the output goes,
    // and is refused when a file of the output's name is already there (the person named
    // another folder). An output that names a folder, a pipe or a device is refused.
    static bool ValidateOutputFileName(CKSMString &outputPath, const CKSMString &alternativeDir,
                                       CKSMString &message, bool shortDirectoryFallBack,
                                       bool unwritableFallBack);
    // A report of every operation above on one path.
    static CKSMString Test(const CKSMString &path);
};
