#pragma once
// SAVE [algorithm] AS DATASET: an algorithm's data values written line by line into a new raster
// dataset. The outcome goes to $ERROR and $ERROR_TEXT; only wrong operands stop the script.

#include "be_values.h"

#include <cstdint>

struct Algorithm;

struct BeSaveInfo {
    Algorithm *algorithm; // the statement's private copy
    const char *file;
    int32_t width;
    int32_t height;
    double null_value;
    int null_value_set;
    int32_t cell_type;
};

// The statement: the object (null: the current algorithm), the file name and up to four options
// (cell type, "none", the null value, the width, the height), each null when not given.
void be_save_as_dataset(BeValue *object, BeValue *file, BeValue *o1, BeValue *o2, BeValue *o3,
                        BeValue *o4);
void be_save_defaults(BeSaveInfo *info);
void be_save_check_space(BeSaveInfo *info);
void be_save_prepare(BeSaveInfo *info);
// 0 when the dataset was written, 1 after a failure it has reported in $ERROR.
int be_save_write(BeSaveInfo *info);
int be_save_check_output_file(const char *file, Algorithm *copy);
int be_save_check_null(double null_value, int32_t cell_type);
int be_check_null_range(double null_value, double minimum, double maximum);
