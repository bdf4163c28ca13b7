#pragma once
// The full-precision dot product as ranking sums it (eight running sums in single precision, then the tail),
// widened: what the tests compare ranking's similarities with.
#include <cstddef>
#include <vector>

template <typename Values>
double plainDot(const std::vector<float>& a, const Values& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        for (std::size_t k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
    }
    float sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < a.size(); ++i)
        sum += a[i] * b[i];
    return double(sum);
}
