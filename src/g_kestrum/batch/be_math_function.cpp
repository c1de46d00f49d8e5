// The mathematical functions of the batch language.
#include "be_exec.h"

#include <cmath>

BeValue *be_math_function(int code, BeValue *a, BeValue *b) {
    BeValue *result = be_nokind();
    if (a && a->kind == BE_NUMBER) {
        const double x = a->v.number;
        double r = 0;
        switch (code) {
        case 0:
            r = std::sin(x);
            break;
        case 1:
            r = std::cos(x);
            break;
        case 2:
            r = std::tan(x);
            break;
        case 3:
            r = std::asin(x);
            break;
        case 4:
            r = std::acos(x);
            break;
        case 5:
            r = std::atan(x);
            break;
        case 6:
            r = std::fabs(x);
            break;
        case 7:
            r = b && b->kind == BE_NUMBER ? std::pow(x, b->v.number) : 0;
            break;
        case 8:
            r = std::sqrt(x);
            break;
        case 9:
            r = std::floor(x);
            break;
        case 10:
            r = std::ceil(x);
            break;
        case 11:
            r = std::log(x);
            break;
        case 12:
            r = std::log10(x);
            break;
        default:
            r = std::exp(x);
        }
        result->kind = BE_NUMBER;
        result->v.number = r;
    }
    be_value_free(a);
    be_value_free(b);
    return result;
}
