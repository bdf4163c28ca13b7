#include "search/VectorCodes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIVO_VECTOR_CODES_X86 1
#endif

namespace VectorCodes {
namespace {

// Values beyond these are left to the exact path: below `smallest` the scale would be subnormal; above
// `largest` a query of Σ|q_i| up to `largest` could make a product or a partial sum overflow (their bound is
// Σ|q_i|·max|v_i| ≤ 10^30, far below the largest float).
constexpr double smallest = 1e-30;
constexpr double largest = 1e15;
// Added to every bound: covers the absolute error of products that fall below the normal range (at most 2^-149
// each, or 2^-126 where subnormals are flushed) and of the doubles the bound is worked out in.
constexpr double absoluteSlack = 1e-20;
constexpr double unitRoundoff = 1.0 / 16777216.0; // 2^-24

// γ for a sum of n products, every summation order used here included.
double gamma(size_t n)
{
    const double k = double(n) + 64;
    return k * unitRoundoff < 0.5 ? k * unitRoundoff / (1 - k * unitRoundoff) : std::numeric_limits<double>::infinity();
}

float sumPortable(const float* query, const int8_t* codes, size_t n)
{
    float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (size_t k = 0; k < 8; ++k)
            sums[k] += query[i + k] * float(codes[i + k]);
    }
    float total = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < n; ++i)
        total += query[i] * float(codes[i]);
    return total;
}

#if defined(MIVO_VECTOR_CODES_X86)
// The low eight codes as floats.
__attribute__((target("avx2,fma"))) inline __m256 widen(__m128i eight)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(eight));
}

__attribute__((target("avx2,fma"))) float sumAvx2(const float* query, const int8_t* codes, size_t n)
{
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps();
    __m256 a3 = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i + 16));
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i), widen(low), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i + 8), widen(_mm_srli_si128(low, 8)), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i + 16), widen(high), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i + 24), widen(_mm_srli_si128(high, 8)), a3);
    }
    for (; i + 8 <= n; i += 8) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + i));
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(query + i), widen(eight), a0);
    }
    const __m256 all = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(all), _mm256_extractf128_ps(all, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    float total = _mm_cvtss_f32(half);
    for (; i < n; ++i)
        total += query[i] * float(codes[i]);
    return total;
}
#endif

Kernel detected()
{
    return avx2Supported() ? Kernel::avx2 : Kernel::portable;
}

std::atomic<Kernel>& chosen()
{
    static std::atomic<Kernel> kernel{detected()};
    return kernel;
}

// A double as a float no smaller than it.
float roundedUp(double value)
{
    float f = float(value);
    if (double(f) < value)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

} // namespace

bool avx2Supported()
{
#if defined(MIVO_VECTOR_CODES_X86)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

Kernel kernel() { return chosen().load(std::memory_order_relaxed); }

void setKernel(Kernel kernel)
{
    if (kernel == Kernel::avx2 && !avx2Supported())
        kernel = Kernel::portable;
    chosen().store(kernel, std::memory_order_relaxed);
}

float sum(const float* query, const int8_t* codes, size_t n, Kernel kernel)
{
#if defined(MIVO_VECTOR_CODES_X86)
    if (kernel == Kernel::avx2)
        return sumAvx2(query, codes, n);
#endif
    (void)kernel;
    return sumPortable(query, codes, n);
}

Code encode(const float* values, size_t n, int8_t* out)
{
    std::fill(out, out + n, int8_t(0));
    Code code;
    code.size = uint32_t(n);
    double top = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i]))
            return code; // no codes: the exact path
        top = std::max(top, std::fabs(double(values[i])));
    }
    const double g = gamma(n);
    if (n > UINT32_MAX || top > largest || (top > 0 && top < smallest) || !std::isfinite(g))
        return code;
    if (top == 0) {
        // Every product is zero, so the exact sum is zero too.
        code.scale = 0;
        code.slack = 0;
        return code;
    }
    const float scale = float(top / 127.0);
    double error = 0; // the largest |v_i − scale·c_i|
    for (size_t i = 0; i < n; ++i) {
        const double c = std::clamp(std::nearbyint(double(values[i]) / double(scale)), -127.0, 127.0);
        out[i] = int8_t(c);
        error = std::max(error, std::fabs(double(values[i]) - double(scale) * c));
    }
    // The codes' own error, the rounding of the approximate sum (terms |q_i·c_i| ≤ 127·|q_i|, then times the
    // scale) and that of the exact sum (terms |q_i·v_i| ≤ max|v_i|·|q_i|), widened a little for the doubles
    // these are worked out in.
    code.scale = scale;
    code.slack = roundedUp((error + g * (127.0 * double(scale) + top)) * (1 + 1e-6));
    return code;
}

Query::Query(const std::vector<float>& vector, Kernel kernel) : m_data(vector.data()), m_size(vector.size()), m_kernel(kernel)
{
    double magnitude = 0;
    bool finite = true;
    for (const float value : vector) {
        finite = finite && std::isfinite(value);
        magnitude += std::fabs(double(value));
    }
    // A sum of n doubles is within n·2^-53 of its value relative to it.
    m_magnitude = magnitude * (1 + 1e-12);
    m_usable = kernel != Kernel::fullPrecision && !vector.empty() && finite && m_magnitude <= largest;
}

double Query::approximate(const int8_t* codes, const Code& code) const
{
    // Both factors are floats, so their product is exact in a double.
    return double(code.scale) * double(sum(m_data, codes, m_size, m_kernel));
}

double Query::bound(const Code& code) const
{
    if (!code.coded())
        return std::numeric_limits<double>::infinity();
    return m_magnitude * double(code.slack) + absoluteSlack;
}

bool Query::mayReach(const int8_t* codes, const Code& code, double threshold) const
{
    if (!m_usable || !code.coded())
        return true;
    const double near = approximate(codes, code);
    const double bound = this->bound(code);
    // The two double roundings of this sum are covered by the relative widening.
    const double upper = near + bound + 1e-12 * (std::fabs(near) + bound);
    return !(upper < threshold);
}

} // namespace VectorCodes
