// The GEOSPOT description file reader: records, keyword names and indexes, value syntax, counts,
// bounds, keyword order, the error limit and the final check, judged by the messages it prints.

#include "geospot_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kestrum::imp::geospot::Reader;

struct Result {
    int highest = 0;
    std::string messages;
};

// Reads text as a file of the kind; what the reader printed. Earlier files' values stay in the
// reader.
Result read_as(Reader &reader, const std::string &text, int kind) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *messages = open_memstream(&buffer, &size);
    reader.messages = messages;
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    Result r;
    r.highest = reader.read_file(in, "f", kind);
    std::fclose(in);
    std::fclose(messages);
    r.messages = buffer ? buffer : "";
    std::free(buffer);
    return r;
}

Result read_as(const std::string &text, int kind) {
    Reader reader;
    EXPECT_EQ(reader.initialise(), 0);
    return read_as(reader, text, kind);
}

constexpr int kReport = 1, kHeader = 2, kSource = 3;

TEST(GeospotReader, ValueSyntaxAndBounds) {
    struct Case {
        const char *line;
        int kind;
        const char *message; // printed for the line, or null when the line is accepted
    } cases[] = {
        {"SPHEROID_FLAT 1.5E+03", kReport, nullptr},
        {"SPHEROID_FLAT 1.5e+03", kReport, "Near Line 1; ERROR : Syntax Error in Value Field"},
        {"SPHEROID_FLAT 1.5E+3", kReport, "Near Line 1; ERROR : Syntax Error in Value Field"},
        {"NCOLS 2147483647", kHeader, nullptr},
        {"NCOLS 2147483648", kHeader, "Near Line 1; ERROR : Value Out Of Range"},
        {"NCOLS -1", kHeader, "Near Line 1; ERROR : Value Out Of Range"},
        {"NW_LON 1235959 DMS", kReport, nullptr},
        {"NW_LON 1236059 DMS", kReport, "Near Line 1; ERROR : Syntax Error in Value Field"},
        {"NW_LON 12.0 M", kReport, "Near Line 1; ERROR : Wrong Unit"},
        {"NW_LON 12.0 YD", kReport, "Near Line 1; ERROR : Unknown Unit"},
        {"PRODUCTION_DATE 2020-13-01", kReport, nullptr},
        {"PRODUCTION_DATE 2020-1-01", kReport, "Near Line 1; ERROR : Syntax Error in Value Field"},
        {"LAYOUT BSQ", kHeader, "Near Line 1; ERROR : Unknown String"},
        {"BYTEORDER", kHeader, "Near Line 1; ERROR : Missing Value"},
        {"NCOLS 3 4", kHeader, "Near Line 1; ERROR : Unexpected Value"},
        {"MAP_NAME \"unclosed", kReport, "Line 1; ERROR : Syntax Error in Value Field"},
        {"FILE_NAME_1 A.BIL", kReport, "Line 1; WARNING : Unknown Keyword"},
        {"FILE_NAME_0001 A.BIL", kReport, "Line 1; ERROR : Wrong Index Number in Keyword name"},
        {"NCOLS 3", kReport, "Near line 1; ERROR : Unexpected Keyword - Bad File Type (NCOLS)"},
        {"ncols 3", kHeader, "Line 1; FATAL ERROR : Unrecognized Line Type"},
    };
    for (const Case &c : cases) {
        const Result r = read_as(std::string(c.line) + "\n", c.kind);
        if (c.message)
            EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.line << "\n"
                                                                     << r.messages;
        else
            EXPECT_EQ(r.messages.find("Line 1;"), std::string::npos) << c.line << "\n"
                                                                     << r.messages;
    }
}

TEST(GeospotReader, IndexesCountAgainstTheirCounts) {
    Reader reader;
    reader.initialise();
    const Result r = read_as(reader,
                             "FILE_NAME_001 A.BIL\n"
                             "GEOSPOT_N_FILES 2\n"
                             "FILE_NAME_001 A.BIL\n"
                             "FILE_NAME_003 C.BIL\n"
                             "FILE_NAME_001 B.BIL\n",
                             kReport);
    EXPECT_NE(r.messages.find("Near Line 1; ERROR : Unexpected Keyword"), std::string::npos);
    EXPECT_EQ(r.messages.find("Near Line 3;"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("Near Line 4; ERROR : Wrong Index Number in Keyword name"),
              std::string::npos);
    EXPECT_NE(r.messages.find("Near Line 5; ERROR : Keyword Redefinition"), std::string::npos);
}

TEST(GeospotReader, SourceInformationBeginsWithTheComponentCount) {
    const Result r = read_as("SCENE_ID_001 \"A\"\nMISSION_001 \"SPOT 4\"\nN_COMPONENTS 1\n"
                             "SCENE_ID_001 \"A\"\n",
                             kSource);
    EXPECT_NE(r.messages.find("Near line 1; ERROR : Unexpected Keyword (SCENE_ID_:::)"),
              std::string::npos)
        << r.messages;
    EXPECT_NE(r.messages.find("Near line 2; ERROR : Unexpected Keyword (MISSION_:::)"),
              std::string::npos);
    EXPECT_EQ(r.messages.find("line 4;"), std::string::npos) << r.messages;
}

TEST(GeospotReader, RecordEnds) {
    const std::string keyword = "MAP_NAME \"";
    const std::string text78 = keyword + std::string(78 - keyword.size() - 1, 'x') + "\"";
    ASSERT_EQ(text78.size(), 78u);
    EXPECT_EQ(read_as(text78 + " \n", kReport).messages.find("Line 1;"), std::string::npos);
    const std::string text79 = keyword + std::string(79 - keyword.size() - 1, 'x') + "\"";
    EXPECT_NE(read_as(text79 + "\n", kReport)
                  .messages.find("Line 1; FATAL ERROR : Line Too Long - End of Line not found"),
              std::string::npos);
    EXPECT_NE(read_as("MAP_NAME \"no end of line\"", kReport)
                  .messages.find("Line 1; ERROR : Unexpected End Of File"),
              std::string::npos);
    EXPECT_NE(read_as("MAP_NAME \"a\x01\"\n", kReport)
                  .messages.find("FATAL ERROR : Wrong Character - not printable character"),
              std::string::npos);
}

TEST(GeospotReader, LongContinuedValuesAreRefused) {
    // Continuation records (78 characters, the last a "\") of more than 500 bytes of values.
    std::string text = "PROJ_CODE";
    std::string record = "PROJ_CODE";
    for (int k = 0; k < 8; ++k) {
        while (record.size() < 77)
            record += " AB";
        record.resize(77);
        text = (k == 0 ? "" : text) + record + "\\\n";
        record.clear();
    }
    text += " LAST\n";
    const Result r = read_as(text, kReport);
    EXPECT_NE(r.messages.find("ERROR : Unexpected Value"), std::string::npos) << r.messages;
}

TEST(GeospotReader, TheTwentyFirstErrorAborts) {
    std::string text;
    for (int k = 0; k < 25; ++k)
        text += "NCOLS x\n";
    const Result r = read_as(text, kHeader);
    EXPECT_EQ(r.highest, 3);
    EXPECT_NE(r.messages.find("Near Line 21; FATAL ERROR : Too Many Errors - Aborting..."),
              std::string::npos)
        << r.messages;
    EXPECT_EQ(r.messages.find("Near Line 22;"), std::string::npos);
}

TEST(GeospotReader, FinalCheckNamesMissingKeywordsWithTheirIndexes) {
    const Result r = read_as("GEOSPOT_N_FILES 2\nFILE_NAME_001 A.BIL\nFILE_FORMAT_001 GEOSPOT 1.0\n"
                             "MAG_DECL_DATE 2020-01-01\n",
                             kReport);
    EXPECT_NE(r.messages.find("f; ERROR : Missing keyword (FILE_NAME_002)"), std::string::npos)
        << r.messages;
    EXPECT_NE(r.messages.find("f; ERROR : Missing keyword (PROJ_ID)"), std::string::npos);
    EXPECT_NE(r.messages.find("f; ERROR : Inconsistent Data (MAG_DECL_DATE)"), std::string::npos);
    EXPECT_EQ(r.messages.find("FILE_NAME_001)"), std::string::npos);
}

} // namespace
