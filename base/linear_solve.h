// Square linear systems by LU decomposition with partial pivoting.
#pragma once
#include "base/types.h"

// Status values of LeastSquaresSolve.
inline constexpr i32 kSolveOk = 0;
inline constexpr i32 kSolveSingular = 1;
inline constexpr i32 kSolveNoMemory = 2;

// Solves a x = b for the n x n matrix a stored row by row with row stride
// lda (>= n); a is overwritten by its LU factors, b is not changed. status:
// 0 solved, 1 singular (a zero pivot; also for n < 1 or lda < n), 2 no room
// for the pivot indices (with flavour::kSolvePivotsInFixedTable: n above
// flavour::kFixedPivotTable).
void LeastSquaresSolve(f64* a, f64* x, const f64* b, i32 n, i32 lda, i32* status);
