#pragma once
// The difference of a series between two points, taken term by term.

namespace kestrum::geo {

// Sum of now[i] - then[i] over `count` terms, last term first: nearby evaluations of a series
// whose terms are kept apart do not lose their leading digits to one large subtraction.
inline double term_differences(const double *now, const double *then, int count) {
    double sum = 0;
    for (int i = count - 1; i >= 0; --i)
        sum += now[i] - then[i];
    return sum;
}

} // namespace kestrum::geo
