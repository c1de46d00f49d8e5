// Numbers of formulae and headers read under a comma-decimal locale (de_DE.UTF-8, which
// scripts/install-deps makes) as under the C locale: the suite's files use a decimal point
// whatever the user's language.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Holds the figures of one pass. Two passes, one per locale, are compared number by number after
// the program's locale has been put back.
struct Read {
    std::vector<double> constants; // of the formula, in the order of the text
    double x_dimension = 0, y_dimension = 0, registration_x = 0, registration_y = 0;
};

void constants_of(const ExprNode *n, std::vector<double> &out) {
    if (n == nullptr)
        return;
    if (n->kind == EXPR_NUMBER)
        out.push_back(n->u.number);
    if (n->kind == EXPR_OPERATOR) {
        constants_of(n->u.op.left, out);
        constants_of(n->u.op.right, out);
    }
}

// Parses a fixed formula and the given header under whatever locale is in force. The checks are
// EXPECT, since gtest's ASSERT macros can't return from a function with a value; after a failed
// read the members keep their zeros.
Read read_both(const std::string &header) {
    Read r;
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, "I1 * 0.5 + 12.75 - 1024.125");
    EXPECT_EQ(message, nullptr) << message;
    safe_free(message);
    constants_of(tree, r.constants);
    free_ExprNode(tree);
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, header.c_str()), 0) << KSS_error_text();
    if (h) {
        r.x_dimension = h->rasterinfo.cellinfo.Xdimension;
        r.y_dimension = h->rasterinfo.cellinfo.Ydimension;
        r.registration_x = h->rasterinfo.RegistrationCoord.x;
        r.registration_y = h->rasterinfo.RegistrationCoord.y;
        ef_dshdr(h);
    }
    return r;
}

TEST(LocaleNumbers, FormulaAndHeaderReadAsInTheCLocale) {
    kestrum_test::TempDir dir;
    const std::string header = dir.file("h.kss");
    kestrum_test::write_file(header, "DatasetHeader Begin\n"
                                     "\tDataSetType\t= KSStorage\n"
                                     "\tDataType\t= Raster\n"
                                     "\tRasterInfo Begin\n"
                                     "\t\tCellType\t= Unsigned8BitInteger\n"
                                     "\t\tCellInfo Begin\n"
                                     "\t\t\tXdimension\t= 28.5\n"
                                     "\t\t\tYdimension\t= 0.125\n"
                                     "\t\tCellInfo End\n"
                                     "\t\tNrOfLines\t= 2\n"
                                     "\t\tNrOfCellsPerLine\t= 3\n"
                                     "\t\tNrOfBands\t= 1\n"
                                     "\t\tRegistrationCoord Begin\n"
                                     "\t\t\tMetersX\t= 123456.75\n"
                                     "\t\t\tMetersY\t= 7654321.25\n"
                                     "\t\tRegistrationCoord End\n"
                                     "\tRasterInfo End\n"
                                     "DatasetHeader End\n");
    // The string setlocale returns may be overwritten by a later call, so it is copied before the
    // locale changes.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // This pass has to come before the switch, as it supplies the reference figures.
    const Read c = read_both(header);
    // A failed setlocale leaves the locale as it was, so returning from the test here leaves
    // nothing to restore.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "no de_DE.UTF-8 locale: scripts/install-deps makes it";
    char probe[16];
    // snprintf follows the locale's decimal sign, so "1,5" proves that the comma was in force
    // during the second pass. Without that proof, equal results could merely mean that the switch
    // had no effect.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string in_force = probe;
    const Read de = read_both(header);
    // The locale belongs to the whole process, so it is restored before results are compared and
    // before other tests run.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(in_force, "1,5");
    // These values are exact in binary, so plain equality is right. A reader that stopped at the
    // point would show up here: 12.75 would become 12, and 0.125 would become 0.
    EXPECT_EQ(c.constants, (std::vector<double>{0.5, 12.75, 1024.125}));
    EXPECT_EQ(de.constants, c.constants);
    EXPECT_EQ(c.x_dimension, 28.5);
    EXPECT_EQ(c.y_dimension, 0.125);
    EXPECT_EQ(c.registration_x, 123456.75);
    EXPECT_EQ(c.registration_y, 7654321.25);
    EXPECT_EQ(de.x_dimension, c.x_dimension);
    EXPECT_EQ(de.y_dimension, c.y_dimension);
    EXPECT_EQ(de.registration_x, c.registration_x);
    EXPECT_EQ(de.registration_y, c.registration_y);
}

} // namespace
