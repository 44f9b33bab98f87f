#include "engine/simulation/mvnorm.h"

#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/core/stop.h"

namespace mondrake {

namespace {

// The user reads the console, but is sent to the log when a run fails, so
// both get the message.
[[noreturn]] void stop_with(TextOut& console, TextOut& log,
                            std::initializer_list<std::string_view> lines) {
  for (TextOut* out : {&console, &log}) {
    for (std::string_view l : lines) out->line(l);
  }
  fatal_stop();
}

[[noreturn]] void not_positive_definite(TextOut& console, TextOut& log) {
  stop_with(console, log,
            {"", "", "ERROR:", " Sampling Variance-Covariance matrix is not positive-definite.",
             " Set of Correlations are not valid", " Revise & try again", "   "});
}

int packed_cov(int r, int s) { return r * (r - 1) / 2 + s; }

}  // namespace

bool mvnorm_factorise(MvnormState& st, int n, const float* cov) {
  // Cholesky factorisation: COV values are single, the sums are carried in
  // double, the factor is stored in single, and each column is scaled by the
  // reciprocal of its stored (single) diagonal element.
  st.size = 0;  // no usable factor until this one is complete
  float* F = st.factor;
  auto at = [n](int i, int j) { return factor_pos(i, j, n); };

  for (int i = 1; i <= n; ++i) {
    double v = cov[packed_cov(i, i)];
    for (int m = 1; m < i; ++m) {
      const double f = F[at(i, m)];
      v -= f * f;
    }
    if (!(v >= 0)) return false;  // negative or NaN

    const float d = static_cast<float>(std::sqrt(v));
    F[at(i, i)] = d;
    if (d == 0.0f) {
      // The metric has no error of its own: nothing below the pivot can be
      // scaled by it, and the column stays zero rather than infinite.
      for (int j = i + 1; j <= n; ++j) F[at(j, i)] = 0.0f;
      continue;
    }
    const double y = 1.0 / d;
    for (int j = i + 1; j <= n; ++j) {
      double sum = cov[packed_cov(j, i)];
      for (int m = 1; m < i; ++m) sum -= double{F[at(i, m)]} * F[at(j, m)];
      F[at(j, i)] = static_cast<float>(sum * y);
    }
  }
  st.size = n;
  return true;
}

namespace {

void factorise(MvnormState& st, int n, const float* cov, TextOut& console, TextOut& log) {
  if (!mvnorm_factorise(st, n, cov)) not_positive_definite(console, log);
}

}  // namespace

void mvnorm_prepare(MvnormState& st, int n, const float* cov, bool first, TextOut& console,
                    TextOut& log) {
  if (n < 1) {
    for (TextOut* o : {&console, &log}) o->free_text({"SIZE OF VECTOR IS NON POSITIVE"});
    fatal_stop();
  }
  if (first || st.size != n) factorise(st, n, cov, console, log);
}

namespace {

// The column step of the correlated error is most of the loop's work at many
// metrics.  Every lane of its vectors does the same operations as the plain
// code (single to double, the product, which is exact in double, the sum in
// double, then single), so a copy built for wider vector registers gives the
// same bits; it is chosen on the first call, where the processor has them.
#if defined(__GNUC__)
#define MONDRAKE_INLINE inline __attribute__((always_inline))
#else
#define MONDRAKE_INLINE inline
#endif

MONDRAKE_INLINE void add_columns_body(const float* __restrict factor, int n, int from, int to,
                                      const float* __restrict y, float* __restrict acc) {
  for (int j = from; j <= to; ++j) {
    const double yj = y[j - 1];
    const float* column = factor + factor_pos(j, j, n);  // F(j..n, j)
    float* a = acc + (j - 1);
    const int len = n - j + 1;
    int k = 0;
    // Eight sums at a time: loads first, then the stores, so that the
    // compiler forms them in vector registers.
    for (; k + 8 <= len; k += 8) {
      double s[8];
      for (int l = 0; l < 8; ++l) s[l] = a[k + l] + column[k + l] * yj;
      for (int l = 0; l < 8; ++l) a[k + l] = static_cast<float>(s[l]);
    }
    for (; k < len; ++k) a[k] = static_cast<float>(a[k] + column[k] * yj);
  }
}

using AddColumns = void (*)(const float*, int, int, int, const float*, float*);

void add_columns_plain(const float* factor, int n, int from, int to, const float* y, float* acc) {
  add_columns_body(factor, n, from, to, y, acc);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void add_columns_avx2(const float* factor, int n, int from, int to,
                                                      const float* y, float* acc) {
  add_columns_body(factor, n, from, to, y, acc);
}

// With AVX-512 every column is done eight sums at a time to its end: the
// last, shorter step loads and stores only the rows the column has (a
// mask), so no sum runs one at a time.  Each lane: single to double, the
// exact product, the sum in double, back to single, as above.
__attribute__((target("avx512f,avx512vl"))) void add_columns_avx512(const float* factor, int n,
                                                                    int from, int to,
                                                                    const float* y, float* acc) {
  // The conversions are written in their zero-masked forms with every lane
  // selected: the same instructions, and g++ 12 sees no undefined source.
  const __mmask8 all = 0xFF;
  for (int j = from; j <= to; ++j) {
    const __m512d yj = _mm512_set1_pd(static_cast<double>(y[j - 1]));
    const float* column = factor + factor_pos(j, j, n);  // F(j..n, j)
    float* a = acc + (j - 1);
    const int len = n - j + 1;
    for (int k = 0; k < len; k += 8) {
      const __mmask8 rows = len - k >= 8 ? all : static_cast<__mmask8>((1u << (len - k)) - 1u);
      const __m512d f = _mm512_maskz_cvtps_pd(all, _mm256_maskz_loadu_ps(rows, column + k));
      const __m512d sum = _mm512_add_pd(
          _mm512_maskz_cvtps_pd(all, _mm256_maskz_loadu_ps(rows, a + k)), _mm512_mul_pd(f, yj));
      _mm256_mask_storeu_ps(a + k, rows, _mm512_maskz_cvtpd_ps(all, sum));
    }
  }
}

AddColumns choose_add_columns() {
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
    return add_columns_avx512;
  return __builtin_cpu_supports("avx2") ? add_columns_avx2 : add_columns_plain;
}
#else
AddColumns choose_add_columns() { return add_columns_plain; }
#endif

void add_columns(const float* factor, int n, int from, int to, const float* y, float* acc) {
  static const AddColumns chosen = choose_add_columns();
  chosen(factor, n, from, to, y, acc);
}

// The lanes' sums: for every column j, in order, each row's partial sum of
// every lane takes the step of add_columns_body (single to double, the
// exact product, the sum in double, back to single).  The lanes are
// independent, so their loop becomes vector instructions.
MONDRAKE_INLINE void apply_lanes_body(const float* __restrict factor, int n,
                                      const float* __restrict mean, const float* __restrict y,
                                      float* __restrict out) {
  constexpr int L = kSimLanes;
  for (int i = 0; i < n; ++i)
    for (int l = 0; l < L; ++l) out[i * L + l] = mean[i + 1];
  for (int j = 1; j <= n; ++j) {
    double yj[L];
    for (int l = 0; l < L; ++l) yj[l] = y[(j - 1) * L + l];
    const float* column = factor + factor_pos(j, j, n);  // F(j..n, j)
    float* a = out + (j - 1) * L;
    const int len = n - j + 1;
    for (int k = 0; k < len; ++k) {
      const double f = column[k];
      for (int l = 0; l < L; ++l) a[k * L + l] = static_cast<float>(a[k * L + l] + f * yj[l]);
    }
  }
}

using ApplyLanes = void (*)(const float*, int, const float*, const float*, float*);

void apply_lanes_plain(const float* factor, int n, const float* mean, const float* y, float* out) {
  apply_lanes_body(factor, n, mean, y, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void apply_lanes_avx2(const float* factor, int n, const float* mean,
                                                      const float* y, float* out) {
  apply_lanes_body(factor, n, mean, y, out);
}

// With AVX-512 the eight lanes of a row are one register of doubles (the
// compiler, left to itself, works them in two halves).  Each lane: single
// to double, the exact product, the sum in double, back to single, as
// above.
// One column's step on a row's eight sums, back to single.
__attribute__((target("avx512f,avx512vl"), always_inline)) inline __m256 lanes_step(__m256 a,
                                                                                    float f,
                                                                                    __m512d y) {
  const __mmask8 all = 0xFF;
  const __m512d sum = _mm512_add_pd(_mm512_maskz_cvtps_pd(all, a),
                                    _mm512_mul_pd(_mm512_set1_pd(static_cast<double>(f)), y));
  return _mm512_maskz_cvtpd_ps(all, sum);
}

__attribute__((target("avx512f,avx512vl"))) void apply_lanes_avx512(const float* factor, int n,
                                                                    const float* mean,
                                                                    const float* y, float* out) {
  static_assert(kSimLanes == 8, "one register of eight doubles per row");
  const __mmask8 all = 0xFF;
  for (int i = 0; i < n; ++i) _mm256_storeu_ps(out + i * 8, _mm256_set1_ps(mean[i + 1]));
  // Two columns per pass over the rows: each row takes column j, then
  // column j + 1, as the column-by-column order has it, with one load and
  // one store of its sums.
  int j = 1;
  for (; j + 1 <= n; j += 2) {
    const __m512d y0 = _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(y + (j - 1) * 8));
    const __m512d y1 = _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(y + j * 8));
    const float* c0 = factor + factor_pos(j, j, n);          // F(j..n, j)
    const float* c1 = factor + factor_pos(j + 1, j + 1, n);  // F(j+1..n, j+1)
    float* a = out + (j - 1) * 8;
    _mm256_storeu_ps(a, lanes_step(_mm256_loadu_ps(a), c0[0], y0));
    const int len = n - j;  // rows j + 1 … n
    for (int k = 1; k <= len; ++k) {
      const __m256 s = lanes_step(_mm256_loadu_ps(a + k * 8), c0[k], y0);
      _mm256_storeu_ps(a + k * 8, lanes_step(s, c1[k - 1], y1));
    }
  }
  if (j == n) {
    const __m512d y0 = _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(y + (j - 1) * 8));
    float* a = out + (j - 1) * 8;
    _mm256_storeu_ps(a, lanes_step(_mm256_loadu_ps(a), factor[factor_pos(j, j, n)], y0));
  }
}

ApplyLanes choose_apply_lanes() {
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
    return apply_lanes_avx512;
  return __builtin_cpu_supports("avx2") ? apply_lanes_avx2 : apply_lanes_plain;
}
#else
ApplyLanes choose_apply_lanes() { return apply_lanes_plain; }
#endif

}  // namespace

void mvnorm_apply_lanes(const MvnormState& st, int n, const float* mean, const float* y,
                        float* out) {
  static const ApplyLanes chosen = choose_apply_lanes();
  chosen(st.factor, n, mean, y, out);
}

void mvnorm_apply(const MvnormState& st, int n, const float* mean, const float* y, float* out) {
  // The sums run in a local array, which shares no memory with the factor.
  float acc[kMaxMetrics];
  for (int i = 0; i < n; ++i) acc[i] = mean[i + 1];
  add_columns(st.factor, n, 1, n, y, acc);
  for (int i = 0; i < n; ++i) out[i + 1] = acc[i];
}

void RANDOM_MVNORM(RandomState& rng, MvnormState& st, int n, const float* cov, const float* mean,
                   float* out, bool first, TextOut& console, TextOut& log) {
  mvnorm_prepare(st, n, cov, first, console, log);
  float y[kMaxMetrics];
  for (int j = 0; j < n; ++j) y[j] = RANDOM_NORMAL(rng);
  mvnorm_apply(st, n, mean, y, out);
}

}  // namespace mondrake
