// The process-wide sigmoid table every network unit reads: the sigmoid sampled from 0 to
// `range` in `count` steps, looked up with linear interpolation instead of calling exp.
#pragma once

#include <cstdint>

// Builds the table once per process; later calls return at once, whatever their arguments.
void InitSigmoidTable(int32_t count, double range);
// The sigmoid of x from the table; exactly 0.0 or 1.0 at and beyond the tabulated range.
// The table must have been built.
double SigmoidLookup(double x);

// The table's values for code that evaluates many units at once without a call per unit.
struct SigmoidTableView
{
    const double* table;
    int32_t count;
    double range;
};
SigmoidTableView GetSigmoidTable();
