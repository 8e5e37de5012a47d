/*
 * Inverts a 4x4 matrix by applying the same row operations to a copy of the input and to an
 * identity; once the copy is reduced to the identity, the other half holds the inverse.
 */
#include "foundation/math/matrix.h"

#include <cmath>
#include <utility>

qzMatrix MatrixInverse(const qzMatrix& input) {
    float a[4][4];
    float b[4][4];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = input.m[4 * row + column];
            b[row][column] = row == column ? 1.0f : 0.0f;
        }
    }
    for (int i = 0; i < 4; ++i) {
        // The largest candidate below the diagonal keeps the elimination well conditioned.
        int pivot = i;
        for (int k = i + 1; k < 4; ++k) {
            if (std::fabs(a[k][i]) > std::fabs(a[pivot][i])) {
                pivot = k;
            }
        }
        if (pivot != i) {
            std::swap(a[i], a[pivot]);
            std::swap(b[i], b[pivot]);
        }
        if (a[i][i] == 0.0f) {
            return input;
        }
        // Saved first, because the loop overwrites a[i][i]: a pivot of 2 becomes 1, and later
        // columns would then be divided by 1.
        float diagonal = a[i][i];
        for (int column = 0; column < 4; ++column) {
            a[i][column] /= diagonal;
            b[i][column] /= diagonal;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows.
        for (int k = 0; k < 4; ++k) {
            if (k == i) {
                continue;
            }
            float factor = a[k][i];
            for (int column = 0; column < 4; ++column) {
                a[k][column] -= factor * a[i][column];
                b[k][column] -= factor * b[i][column];
            }
        }
    }
    qzMatrix out;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            out.m[4 * row + column] = b[row][column];
        }
    }
    return out;
}
