// Errors of the object layer: numbers, owned texts captured from the core library, the
// compression libraries' codes and comparisons.

#include "kestrum_ng/ksm_error.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"

#include <gtest/gtest.h>

namespace {

std::string text_of(CKSMError &error) {
    const CKSMString *text = error.GetErrorMessage();
    return text != nullptr ? text->GetStdString() : "<none>";
}

TEST(CKSMError, SuccessHasNoTextUntilOneIsAskedFor) {
    CKSMError ok(0);
    EXPECT_TRUE(ok.Success());
    const CKSMString *text = ok.GetErrorMessage();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetStdString(), "");
    EXPECT_TRUE(ok.Success()); // a text does not make a failure

    CKSMString out("old");
    // The formatting overload writes to two places: it replaces "old" in the caller's string with
    // "code 3", and the error keeps the same text for the next plain query.
    EXPECT_TRUE(ok.GetErrorMessage(out, "%s %d", "code", 3));
    EXPECT_EQ(out.GetStdString(), "code 3");
    EXPECT_EQ(text_of(ok), "code 3");
}

TEST(CKSMError, CapturedTextsSurviveLaterFailures) {
    // The core library holds one current error, which each such call overwrites. A CKSMError
    // therefore has to be built before the next failure is recorded if it is to carry the right
    // text.
    kss_error::cannot_open_file("first.kss");
    CKSMError first(KSS_ERR_CANNOT_OPEN_FILE);
    CKSMError copy(first);
    kss_error::internal_error("second");
    CKSMError second(KSS_ERR_INTERNAL_ERROR);
    EXPECT_EQ(text_of(first), "Cannot open file \"first.kss\"");
    EXPECT_EQ(text_of(second), "Internal error: \"second\"");
    {
        // Clearing the source must not take the text away from the object copied from it. The
        // inner scope then destroys both before the older copy is read again.
        CKSMError source(KSS_ERR_INTERNAL_ERROR);
        CKSMError survivor(source);
        source = 0;
        EXPECT_EQ(text_of(survivor), "Internal error: \"second\"");
    }
    EXPECT_EQ(text_of(copy), "Cannot open file \"first.kss\"");

    // From the core's record, and with a text of its own.
    CKSMError from_record(KSS_error);
    EXPECT_EQ(from_record.GetErrorNumber(), KSS_ERR_INTERNAL_ERROR);
    EXPECT_EQ(text_of(from_record), "Internal error: \"second\"");
    // A text passed in wins over the core's current record. With a null text, as for number 12
    // below, the core's latest text is taken instead.
    CKSMError own(30, "The coordinate system is not valid.", __FILE__, __LINE__);
    EXPECT_EQ(text_of(own), "The coordinate system is not valid.");
    CKSMError taken(12, nullptr, __FILE__, __LINE__);
    EXPECT_EQ(text_of(taken), "Internal error: \"second\"");
}

TEST(CKSMError, ComparesNumbersOnly) {
    // Both errors get number 12 but different texts, "a" and "b", so equality here shows that the
    // texts are ignored.
    kss_error::internal_error("a");
    CKSMError a(12);
    kss_error::internal_error("b");
    CKSMError b(12);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a == 12);
    EXPECT_TRUE(a != 13);

    CKSMError five(5);
    five = static_cast<WVLError>(3); // code 3, number 196
    // Number and compression code are stored side by side: Init sets 5 and 3 independently.
    // Success with an argument tests for equality with that value, while plain Success fails
    // because the number is not 0.
    five.Init(5, static_cast<WVLError>(3), nullptr);
    EXPECT_TRUE(five.Success(5));
    EXPECT_FALSE(five.Success());
    EXPECT_TRUE(five.Success(static_cast<WVLError>(3)));
    EXPECT_TRUE(five == static_cast<WVLError>(3));
    EXPECT_TRUE(five != WVL_SUCCESS);
}

TEST(CKSMError, CompressionLibraryErrors) {
    // This object is not read again. Constructing it leaves the text that the assignment of code
    // 42 finds; code 43 has no such text and gets a generic one built from its number.
    CWVLError recorded(static_cast<WVLError>(42), "", 0, 1, "Cannot open the output");
    CKSMError e(7);
    e = static_cast<WVLError>(42);
    EXPECT_EQ(e.GetErrorNumber(), KSS_ERR_ERROR_MESSAGE);
    EXPECT_EQ(text_of(e), "Cannot open the output");
    e = static_cast<WVLError>(43);
    EXPECT_EQ(text_of(e), "Compression library error 43");

    // Gives the error a text to lose, so that the empty text at the end shows it was dropped.
    kss_error::internal_error("x");
    CKSMError keep(12);
    keep = WVL_SUCCESS; // the number stays, text and code go
    EXPECT_EQ(keep.GetErrorNumber(), 12);
    EXPECT_TRUE(keep.Success(WVL_SUCCESS));
    EXPECT_EQ(text_of(keep), "");
}

TEST(CKSMError, SetupKssErrorRecordsInTheCoreLibrary) {
    CKSMError e;
    // The text goes to the core's record, which puts "KSS Raster error: " in front of it.
    e.SetupKssError(KSS_ERR_RASTER_ERROR,
                    CKSMString("Could not allocate memory for band identifiers"));
    EXPECT_EQ(e.GetErrorNumber(), 171);
    EXPECT_EQ(KSS_error.code, 171);
    EXPECT_STREQ(KSS_error_text(),
                 "KSS Raster error: Could not allocate memory for band identifiers");
    EXPECT_EQ(text_of(e), ""); // no text of its own

    e = 0;
    EXPECT_TRUE(e.Success());
    kss_error::null_file_spec();
    // Assigning a non-zero number picks up the core's current text at that moment, so the failure
    // has to be recorded first.
    e = 9;
    EXPECT_EQ(text_of(e), "Null file or device specification");
}

} // namespace
