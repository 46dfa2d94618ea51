#pragma once
// The connectivity of the run's initial Z-matrix: from the table the log
// prints before the first step, else from the Z-matrix in the input's $DATA.

#include <vector>

#include "refiner/refiner_run.h"
#include "refiner/zmatrix.h"

namespace refiner {

/// The rows of the job's initial Z-matrix and the layout its log prints Z-matrices in;
/// MOPAC's optimisation flags come from the input's $DATA when it has them.
/// Empty rows when neither the log nor the input tells the connectivity.
struct InitialZmatrix {
    std::vector<ZmatrixRow> rows;
    ZmatrixLayout layout = ZmatrixLayout::GamessUs;
};

InitialZmatrix readInitialZmatrix(const RefinerRun& run, CardSource& cards);

}  // namespace refiner
