// Similarity in two stages (8-bit codes first, floats only where a threshold may be reached) against the
// full-precision scan: the bound on the codes' error holds for adversarial vectors, and ranking gives the same
// hits and the same scores, bit for bit, with either kernel.
#include "PlainDot.h"
#include "search/SearchIndex.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>

namespace {

using VectorCodes::Kernel;

constexpr float infinite = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> randomUnit(std::mt19937& random, size_t n)
{
    std::normal_distribution<float> normal;
    std::vector<float> v(n);
    double sum = 0;
    for (float& x : v) {
        x = normal(random);
        sum += double(x) * double(x);
    }
    for (float& x : v)
        x = float(double(x) / std::sqrt(sum));
    return v;
}

// A unit vector at cosine `c` from the unit vector `axis`.
std::vector<float> unitAt(std::mt19937& random, const std::vector<float>& axis, double c)
{
    std::vector<float> r = randomUnit(random, axis.size());
    double along = 0;
    for (size_t k = 0; k < r.size(); ++k)
        along += double(r[k]) * double(axis[k]);
    double norm = 0;
    std::vector<double> side(r.size());
    for (size_t k = 0; k < r.size(); ++k) {
        side[k] = double(r[k]) - along * double(axis[k]);
        norm += side[k] * side[k];
    }
    if (norm == 0)
        return axis;
    const double s = std::sqrt(std::max(0.0, 1 - c * c)) / std::sqrt(norm);
    for (size_t k = 0; k < r.size(); ++k)
        r[k] = float(c * double(axis[k]) + s * side[k]);
    return r;
}

std::vector<float> scaled(const std::vector<float>& v, double by)
{
    std::vector<float> out(v.size());
    for (size_t k = 0; k < v.size(); ++k)
        out[k] = float(double(v[k]) * by);
    return out;
}

// `v` scaled so that its full-precision dot product with `q` is the smallest one found at or above `threshold`
// (`above`), or the largest one found below it: the two sides of the threshold, a float's step apart.
std::vector<float> atThreshold(const std::vector<float>& q, const std::vector<float>& v, double threshold, bool above)
{
    double low = 0;
    double high = 4 * threshold / std::max(plainDot(q, v), 1e-3);
    for (int i = 0; i < 200 && plainDot(q, scaled(v, high)) < threshold; ++i)
        high *= 2;
    for (int i = 0; i < 80; ++i) {
        const double middle = (low + high) / 2;
        (plainDot(q, scaled(v, middle)) >= threshold ? high : low) = middle;
    }
    return scaled(v, above ? high : low);
}

// A vector whose codes are wrong by almost half a step in every component, each in the direction of the query's
// component, so the codes' estimate falls short of the exact dot product by nearly the whole bound. The largest
// component is 127 steps exactly; `along` sets the codes of the others (roughly `along`·q).
std::vector<float> shortfall(const std::vector<float>& q, double along)
{
    const float step = 1.0f / 1024;
    std::vector<float> v(q.size());
    v[0] = 127 * step;
    for (size_t k = 1; k < q.size(); ++k) {
        const double code = std::clamp(std::nearbyint(along * double(q[k])), -120.0, 120.0);
        v[k] = float(step * (code + (q[k] >= 0 ? 0.4995 : -0.4995)));
    }
    return v;
}

// A vector as `shortfall` makes it whose full-precision dot product with `q` is just at or above `threshold`
// (`above`) or just below it: the codes of the others are chosen, then the query's largest component's value is
// moved within its code's step.
std::vector<float> shortfallAt(const std::vector<float>& q, double threshold, bool above)
{
    double low = 0;
    double high = 5000;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (plainDot(q, shortfall(q, middle)) >= threshold ? high : low) = middle;
    }
    std::vector<float> v = shortfall(q, high);
    size_t k = 1;
    for (size_t j = 1; j < q.size(); ++j)
        k = std::fabs(q[j]) > std::fabs(q[k]) ? j : k;
    const float step = 1.0f / 1024;
    const double code = std::nearbyint(double(v[k]) / double(step) - (q[k] >= 0 ? 0.4995 : -0.4995));
    const auto at = [&](double f) { // f from -1 (least dot product) to 1 (most), within the code's step
        std::vector<float> w = v;
        w[k] = float(step * (code + 0.4995 * f * (q[k] >= 0 ? 1 : -1)));
        return w;
    };
    double down = -1;
    double up = 1;
    for (int i = 0; i < 60; ++i) {
        const double middle = (down + up) / 2;
        (plainDot(q, at(middle)) >= threshold ? up : down) = middle;
    }
    return at(above ? up : down);
}

SearchPassage passage(const QString& id, const QString& text, std::vector<float> vector,
                      std::vector<float> imageVector = {}, qint64 day = 1)
{
    SearchPassage p;
    p.id = id;
    p.source = SearchSource(id.section(QLatin1Char(':'), 0, 1), id.section(QLatin1Char(':'), 0, 0), QStringLiteral("Sync"),
                            QDateTime::fromMSecsSinceEpoch(day * 86400000, Qt::UTC), QString(),
                            imageVector.empty() ? SearchKind::note : SearchKind::image, QStringLiteral("Notes"), QString(),
                            std::nullopt, std::nullopt, QStringLiteral("notes"));
    p.text = text;
    p.visual = !imageVector.empty();
    p.vector = SearchVector(std::move(vector));
    p.imageVector = SearchVector(std::move(imageVector));
    return p;
}

struct KernelScope {
    explicit KernelScope(Kernel kernel) : before(VectorCodes::kernel()) { VectorCodes::setKernel(kernel); }
    ~KernelScope() { VectorCodes::setKernel(before); }
    Kernel before;
};

std::vector<Kernel> firstStageKernels()
{
    std::vector<Kernel> kernels{Kernel::portable};
    if (VectorCodes::avx2Supported())
        kernels.push_back(Kernel::avx2);
    return kernels;
}

const char* nameOf(Kernel kernel) { return kernel == Kernel::avx2 ? "avx2" : kernel == Kernel::portable ? "portable" : "full"; }

} // namespace

TEST(SearchVectorCodes, TheBoundHoldsForAdversarialVectors)
{
    std::mt19937 random(3);
    const std::vector<float> q768 = randomUnit(random, 768);
    struct Case {
        const char* name;
        std::function<std::vector<float>(const std::vector<float>& q)> vector;
        bool coded;
    };
    const std::vector<Case> cases{
        {"random unit", [&](const auto& q) { return randomUnit(random, q.size()); }, true},
        {"close to the query", [&](const auto& q) { return unitAt(random, q, 0.69); }, true},
        {"opposite the query", [&](const auto& q) { return scaled(q, -1); }, true},
        {"the query itself", [&](const auto& q) { return q; }, true},
        {"one large component, the rest tiny",
         [&](const auto& q) {
             std::vector<float> v(q.size(), 1e-4f);
             v[q.size() / 2] = 0.9999f;
             return v;
         },
         true},
        {"many tiny components, all rounded to zero",
         [&](const auto& q) {
             std::vector<float> v = scaled(q, 1e-6);
             v.back() = 1;
             return v;
         },
         true},
        {"codes short by half a step", [&](const auto& q) { return shortfall(q, 2000); }, true},
        {"codes short by half a step, negative", [&](const auto& q) { return scaled(shortfall(q, 2000), -1); }, true},
        {"all equal", [&](const auto& q) { return std::vector<float>(q.size(), -0.036f); }, true},
        {"zero", [&](const auto& q) { return std::vector<float>(q.size(), 0.0f); }, true},
        {"large values", [&](const auto& q) { return scaled(randomUnit(random, q.size()), 1e13); }, true},
        {"small values", [&](const auto& q) { return scaled(randomUnit(random, q.size()), 1e-25); }, true},
        {"too large to bound", [&](const auto& q) { return scaled(randomUnit(random, q.size()), 1e20); }, false},
        {"subnormal values", [&](const auto& q) { return scaled(randomUnit(random, q.size()), 1e-40); }, false},
        {"not a number",
         [&](const auto& q) {
             std::vector<float> v = randomUnit(random, q.size());
             v[v.size() / 3] = notANumber;
             return v;
         },
         false},
        {"infinite",
         [&](const auto& q) {
             std::vector<float> v = randomUnit(random, q.size());
             v.back() = -infinite;
             return v;
         },
         false},
    };
    // Lengths with and without a tail beyond the kernels' blocks of 32 and 8.
    for (const size_t n : {size_t(768), size_t(1), size_t(7), size_t(33), size_t(769)}) {
        const std::vector<float> q = n == 768 ? q768 : randomUnit(random, n);
        for (const Case& c : cases) {
            const std::vector<float> v = c.vector(q);
            std::vector<int8_t> codes(n);
            const VectorCodes::Code code = VectorCodes::encode(v.data(), n, codes.data());
            ASSERT_EQ(code.coded(), c.coded) << c.name << " n " << n;
            const double exact = plainDot(q, v);
            for (const Kernel kernel : firstStageKernels()) {
                // The query as given and scaled far up and down: the bound follows its size.
                for (const double by : {1.0, 1e6, 1e-6, -3.0}) {
                    const std::vector<float> query = scaled(q, by);
                    const VectorCodes::Query stage(query, kernel);
                    ASSERT_TRUE(stage.usable());
                    const double x = plainDot(query, v);
                    if (!code.coded()) {
                        EXPECT_TRUE(stage.mayReach(codes.data(), code, 1e30)) << c.name;
                        continue;
                    }
                    const double near = stage.approximate(codes.data(), code);
                    const double bound = stage.bound(code);
                    EXPECT_LE(std::fabs(x - near), bound) << c.name << " n " << n << " " << nameOf(kernel) << " by " << by;
                    EXPECT_TRUE(stage.mayReach(codes.data(), code, x)) << c.name << " n " << n;
                    EXPECT_TRUE(stage.mayReach(codes.data(), code, std::nextafter(near + bound, -1e300)));
                    EXPECT_FALSE(stage.mayReach(codes.data(), code, near + bound + 1e-9 * (std::fabs(near) + bound) + 1e-18))
                        << c.name << " n " << n;
                }
            }
            if (n == 768 && c.coded && std::string(c.name) == "random unit") {
                // The bound is small enough to rule out passages far from a threshold: about half a step per
                // unit of Σ|q_i|, plus a few percent.
                const VectorCodes::Query stage(q);
                EXPECT_LT(stage.bound(code), 0.55 * double(code.scale) * stage.magnitude());
                EXPECT_LT(stage.bound(code), 0.02);
                EXPECT_NEAR(stage.approximate(codes.data(), code), exact, 0.003);
            }
        }
    }
    // The codes that fall short by nearly half a step use up nearly all of the bound.
    const std::vector<float> v = shortfall(q768, 2000);
    std::vector<int8_t> codes(768);
    const VectorCodes::Code code = VectorCodes::encode(v.data(), v.size(), codes.data());
    const VectorCodes::Query stage(q768);
    EXPECT_GT(plainDot(q768, v) - stage.approximate(codes.data(), code), 0.95 * stage.bound(code));

    // A query the bound cannot speak for never rules anything out.
    for (const std::vector<float>& query : {std::vector<float>{1, notANumber, 0}, std::vector<float>{infinite, 0, 0},
                                            std::vector<float>{1e20f, 0, 0}, std::vector<float>{}}) {
        EXPECT_FALSE(VectorCodes::Query(query).usable());
    }
    EXPECT_FALSE(VectorCodes::Query(q768, Kernel::fullPrecision).usable());
}

TEST(SearchVectorCodes, KernelsSumTheCodesAlike)
{
    std::mt19937 random(4);
    for (const size_t n : {size_t(0), size_t(5), size_t(32), size_t(100), size_t(768)}) {
        const std::vector<float> q = randomUnit(random, std::max<size_t>(n, 1));
        std::vector<int8_t> codes(n);
        double real = 0;
        double magnitudes = 0;
        for (size_t k = 0; k < n; ++k) {
            codes[k] = int8_t(int(random() % 255) - 127);
            real += double(q[k]) * codes[k];
            magnitudes += std::fabs(double(q[k]) * codes[k]);
        }
        // Within the rounding bound of a single-precision sum of n terms.
        const double gamma = double(n + 64) / 16777216.0;
        for (const Kernel kernel : {Kernel::portable, Kernel::avx2, Kernel::fullPrecision})
            EXPECT_NEAR(VectorCodes::sum(q.data(), codes.data(), n, kernel), real, gamma * magnitudes)
                << nameOf(kernel) << " n " << n;
    }
    // avx2 is only chosen where the processor has it; the choice can be set back.
    const KernelScope scope(Kernel::avx2);
    EXPECT_EQ(VectorCodes::kernel(), VectorCodes::avx2Supported() ? Kernel::avx2 : Kernel::portable);
}

TEST(SearchRankingVectorCodes, TwoStagesGiveThePlainScansHitsAndScores)
{
    std::mt19937 random(8);
    const std::vector<float> q = randomUnit(random, 768);
    const double text = 0.68;
    const auto near = [&](double c) { return unitAt(random, q, c); };
    // Around the text threshold: the two sides of it, a float's step apart, and a fine sweep across the band in
    // which the codes alone cannot decide.
    std::vector<SearchPassage> passages{
        passage(QStringLiteral("a:n:above"), QStringLiteral("alpha"), atThreshold(q, near(0.7), text, true)),
        passage(QStringLiteral("a:n:below"), QStringLiteral("alpha"), atThreshold(q, near(0.7), text, false)),
        passage(QStringLiteral("b:n:above"), QStringLiteral("budget"), atThreshold(q, near(0.7), text, true)),
        passage(QStringLiteral("b:n:below"), QStringLiteral("budget"), atThreshold(q, near(0.7), text, false)),
        passage(QStringLiteral("c:n:short-above"), QStringLiteral("alpha"), shortfallAt(q, text, true)),
        passage(QStringLiteral("c:n:short-below"), QStringLiteral("alpha"), shortfallAt(q, text, false)),
        passage(QStringLiteral("d:n:far"), QStringLiteral("budget"), randomUnit(random, 768)),
        passage(QStringLiteral("d:n:opposite"), QStringLiteral("alpha"), scaled(q, -1)),
        passage(QStringLiteral("d:n:same"), QStringLiteral("alpha"), q),
        passage(QStringLiteral("e:n:shorter"), QStringLiteral("alpha"), std::vector<float>(q.begin(), q.end() - 1)),
        passage(QStringLiteral("e:n:empty"), QStringLiteral("alpha"), {}),
        passage(QStringLiteral("f:n:nan"), QStringLiteral("alpha"), [&] { auto v = q; v[3] = notANumber; return v; }()),
        passage(QStringLiteral("f:n:inf"), QStringLiteral("alpha"), [&] { auto v = near(0.1); v[0] = q[0] > 0 ? infinite : -infinite; return v; }()),
        passage(QStringLiteral("f:n:huge"), QStringLiteral("alpha"), scaled(near(0.69), 1e20)),
        passage(QStringLiteral("f:n:tiny"), QStringLiteral("alpha"), scaled(near(0.69), 1e-40)),
        passage(QStringLiteral("g:n:spike"), QStringLiteral("alpha"), [&] {
            std::vector<float> v(768, 1e-5f);
            v[size_t(std::max_element(q.begin(), q.end()) - q.begin())] = 1;
            return atThreshold(q, v, text, true);
        }()),
    };
    for (int i = 0; i < 300; ++i) {
        passages.push_back(passage(QStringLiteral("h:n:%1").arg(i), i % 5 ? QStringLiteral("alpha") : QStringLiteral("budget"),
                                   near(0.64 + 0.08 * i / 300.0), {}, 1 + i % 4));
    }
    // Picture vectors around both picture thresholds.
    for (const double v : {0.5, 0.7}) {
        for (const bool above : {true, false}) {
            passages.push_back(passage(QStringLiteral("p:i:%1-%2").arg(v).arg(above ? "above" : "below"), QStringLiteral("picture alpha"),
                                       randomUnit(random, 768), atThreshold(q, near(v + 0.02), v, above)));
            passages.push_back(passage(QStringLiteral("p:j:%1-%2").arg(v).arg(above ? "above" : "below"), QStringLiteral("picture alpha"),
                                       shortfallAt(q, text, above),
                                       shortfallAt(q, v, above)));
        }
    }
    const PassageBlockRef block = PassageBlock::make(passages);
    const std::vector<RankCandidate> candidates = SearchIndex::candidates({block});

    // Queries with the picture threshold at 0.5 (short) and at 0.7 (a question), with keyword matches and
    // without; query vectors as given, scaled, of another length and not finite.
    const std::vector<const char*> queries{"budget", "zebra", "what did we decide about the budget", "alpha"};
    const std::vector<std::vector<float>> vectors{q, scaled(q, 1.0001), scaled(q, 0.9999),
                                                  std::vector<float>(q.begin(), q.end() - 1),
                                                  [&] { auto v = q; v[9] = notANumber; return v; }()};
    size_t checked = 0;
    for (const char* query : queries) {
        for (const std::vector<float>& vector : vectors) {
            std::vector<SearchHit> full;
            {
                const KernelScope scope(Kernel::fullPrecision);
                full = SearchIndex::rank(QString::fromUtf8(query), candidates, vector);
            }
            for (const Kernel kernel : firstStageKernels()) {
                const KernelScope scope(kernel);
                const std::vector<SearchHit> hits = SearchIndex::rank(QString::fromUtf8(query), candidates, vector);
                ASSERT_EQ(hits.size(), full.size()) << query << " " << nameOf(kernel);
                for (size_t i = 0; i < hits.size(); ++i) {
                    EXPECT_EQ(hits[i].id(), full[i].id()) << query << " " << nameOf(kernel) << " at " << i;
                    EXPECT_EQ(hits[i].score, full[i].score) << query << " " << nameOf(kernel) << " " << qPrintable(hits[i].id());
                }
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, queries.size() * vectors.size() * firstStageKernels().size());

    // The table is not empty on either side: the plain scan's hits for "zebra" (no keyword anywhere) are the
    // passages at or above a threshold, scored by their exact similarity.
    std::vector<SearchHit> hits;
    {
        const KernelScope scope(firstStageKernels().back());
        hits = SearchIndex::rank(QStringLiteral("zebra"), candidates, q);
    }
    std::map<QString, double> scores;
    for (const SearchHit& hit : hits)
        scores[hit.id()] = hit.score;
    for (const char* id : {"a:n:above", "b:n:above", "c:n:short-above", "g:n:spike", "d:n:same", "p:i:0.5-above",
                           "p:j:0.5-above", "p:j:0.7-above", "p:j:0.7-below", "p:i:0.7-below"}) {
        EXPECT_TRUE(scores.count(QString::fromUtf8(id))) << id;
    }
    for (const char* id : {"a:n:below", "b:n:below", "c:n:short-below", "d:n:far", "d:n:opposite", "e:n:shorter",
                           "e:n:empty", "f:n:nan", "p:i:0.5-below", "p:j:0.5-below"}) {
        EXPECT_FALSE(scores.count(QString::fromUtf8(id))) << id;
    }
    EXPECT_EQ(scores[QStringLiteral("a:n:above")], plainDot(q, block->passages[0].vector.toStdVector()));
    EXPECT_GE(scores[QStringLiteral("a:n:above")], text);
    EXPECT_EQ(scores[QStringLiteral("f:n:inf")], std::numeric_limits<double>::infinity());
    size_t swept = 0;
    for (const auto& [id, score] : scores)
        swept += id.startsWith(QLatin1String("h:")) ? 1 : 0;
    EXPECT_GT(swept, 50u);
    EXPECT_LT(swept, 250u);
}
