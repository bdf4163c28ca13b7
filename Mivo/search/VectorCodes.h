#pragma once
// Compact copies of float vectors, 8-bit codes with one scale per vector, and the first stage of a similarity
// test over them: an approximate dot product with a strict bound on how far the full-precision one can be from
// it. Ranking reads only the codes (a quarter of the floats' bytes) for every passage, and the floats only for the
// few whose similarity may reach the threshold it tests; the others could never have passed it.
//
// Usage:
//     VectorCodes::Code code = VectorCodes::encode(values, n, codes);   // once, when the vector is stored
//     const VectorCodes::Query query(queryVector);                       // once per query
//     if (query.mayReach(codes, code, 0.68)) exact = fullPrecisionDot(...);  // else certainly below 0.68
//
// The bound: with scale s = max|v_i| / 127 and code c_i = round(v_i / s), the exact dot product differs from
// s·Σ q_i·c_i by at most Σ|q_i|·max|v_i − s·c_i| (at most s/2 per unit of Σ|q_i|), plus the single-precision
// rounding of both sums: each of them is within γ·Σ|terms| of its real value, γ = k·u / (1 − k·u) with u = 2^-24
// and k the most roundings any term goes through (k = n + 64 covers every summation order used here, FMA or not).
// `Code::slack` holds that whole bound per unit of Σ|q_i|, rounded up; the query's Σ|q_i| is taken in doubles.
// Vectors or queries the bound cannot speak for (a value that is not a finite number, values so large that a
// product or a sum could overflow, or so small that the scale would be subnormal) always take the exact path.
//
// Thread rule: everything here is pure except the kernel choice, a process-wide setting any thread may read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace VectorCodes {

// What a vector's codes need beside them. The default is a vector without codes: it always takes the exact path.
struct Code {
    uint32_t at = 0;   // where its codes start in the holder's code buffer
    uint32_t size = 0; // how many values (and codes) the vector has
    float scale = 0;   // the value of code 1
    float slack = std::numeric_limits<float>::infinity(); // bound on |exact − approximate| per unit of Σ|q_i|
    [[nodiscard]] bool coded() const { return slack < std::numeric_limits<float>::infinity(); }
};

// The codes of `n` values, written to `out` (n bytes); `at` is left 0, `size` is n. A vector the bound cannot speak for gets
// zero codes and an infinite slack.
[[nodiscard]] Code encode(const float* values, size_t n, int8_t* out);

// How the first stage sums: `avx2` (AVX2 and FMA, eight lanes), `portable` (plain C++), or `fullPrecision`
// (no first stage: every vector is read in full, the plain scan).
enum class Kernel { fullPrecision, portable, avx2 };
[[nodiscard]] bool avx2Supported();
// The kernel ranking uses: initially avx2 where the processor has AVX2 and FMA, else portable.
[[nodiscard]] Kernel kernel();
// Tests and benches choose the kernel; avx2 where it is not supported means portable.
void setKernel(Kernel kernel);

// Σ query_i·codes_i in single precision by the given kernel (`fullPrecision` sums as `portable` does).
[[nodiscard]] float sum(const float* query, const int8_t* codes, size_t n, Kernel kernel);

// A query vector as the first stage reads it. It holds a pointer to the vector's floats: the vector must outlive it.
class Query {
public:
    explicit Query(const std::vector<float>& vector, Kernel kernel = VectorCodes::kernel());
    // Whether the first stage may be used at all (a kernel other than fullPrecision, a non-empty vector of finite
    // values small enough to bound).
    [[nodiscard]] bool usable() const { return m_usable; }
    [[nodiscard]] size_t size() const { return m_size; }
    // Σ|q_i|, rounded up.
    [[nodiscard]] double magnitude() const { return m_magnitude; }
    // The approximate dot product with a coded vector of this query's length.
    [[nodiscard]] double approximate(const int8_t* codes, const Code& code) const;
    // The bound on |exact − approximate| for that vector (infinite when it has no codes).
    [[nodiscard]] double bound(const Code& code) const;
    // Whether the full-precision dot product with the vector of these codes (of this query's length) may be at
    // least `threshold`. False means it is certainly below; true for an unusable query or a vector without codes.
    [[nodiscard]] bool mayReach(const int8_t* codes, const Code& code, double threshold) const;

private:
    const float* m_data = nullptr;
    size_t m_size = 0;
    double m_magnitude = 0;
    Kernel m_kernel = Kernel::portable;
    bool m_usable = false;
};

} // namespace VectorCodes
