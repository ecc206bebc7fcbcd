// Linear least squares in double precision: Gauss-Jordan inversion with full
// pivoting, multiple linear regression through the normal equations, and
// polynomial fits built on it.
#pragma once
#include "base/types.h"

// Largest matrix order the inversion accepts (49 regressors plus the intercept).
inline constexpr int kMaxInvertOrder = 50;

// Inverts the n x n row-major matrix `a` (not changed) into `inverse` and
// solves a x = b at the same time: `b` is overwritten with the solution and a
// copy goes to `solution`. The determinant is tracked as a running product of
// the pivots that restarts at 1 whenever it exceeds 1e20, so only small values
// are meaningful (they flag near-singular systems).
// Returns 0, or 1 when the matrix is singular (a step finds no non-zero pivot)
// or n lies outside 1..kMaxInvertOrder: the determinant is then 0 and b,
// solution and inverse are left as they were.
i16 InvertMatrixGaussJordan(const f64* a, f64* b, i16 n, f64* solution, f64* inverse,
                            f64* determinant);

// Fits y = c0 + c1 x1 + ... + ck xk to m observations; x is m x k row-major.
// fitted and residuals (residual = fitted - observed) and coefficientErrors
// are optional. The standard deviation, R squared and R are always computed.
// singular is 1 when the normal equations are singular or nearly so (their
// determinant below 1e-7); for a singular system nothing else is written.
void MultipleLinearRegression(const f64* x, const f64* y, i16 k, i16 m, f64* coefficients,
                              f64* fitted, f64* residuals, f64* standardDeviation,
                              f64* coefficientErrors, f64* rSquared, f64* r, i16* singular);

// Least-squares polynomial c0 + c1 x + ... + cd x^d of degree d through n
// points; the outputs are those of MultipleLinearRegression with d + 1
// coefficients. Fewer points than coefficients sets singular and writes
// nothing else.
void PolyFitFloat(const f32* x, const f32* y, i16 n, i16 degree, f64* coefficients, f64* fitted,
                  f64* residuals, f64* standardDeviation, f64* coefficientErrors, f64* rSquared,
                  f64* r, i16* singular);
void PolyFitDouble(const f64* x, const f64* y, i16 n, i16 degree, f64* coefficients, f64* fitted,
                   f64* residuals, f64* standardDeviation, f64* coefficientErrors, f64* rSquared,
                   f64* r, i16* singular);
