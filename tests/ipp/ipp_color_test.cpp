/*
 * Checks the conversions between planar 4:2:0 pictures and packed YUY2, BGR and RGB in two stages.
 * The plain C level is compared with hand-written bytes or floating-point formulas, and the vector
 * levels are then compared with the C level byte by byte. For the second stage, helpers fill
 * guarded buffers from a seed that depends on the layout but not on the level, run one conversion
 * and return the whole output, gaps included. A stray write therefore shows up as a difference. A
 * CpuLevelScope selects the level and has to be alive while the conversion runs.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <memory>

#include "ipp/ipp_color.h"
#include "ipp_test_util.h"

namespace {

using PackedOp = IppStatus (*)(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                               IppSize roi);

// One layout of a 4:2:0 picture and its packed form.
struct LayoutCase {
    int width, height;
    int pad;      // bytes between rows beyond the row itself (0: rows back to back)
    int offset;   // start offset of every buffer (alignment)
    bool flip;    // packed rows written upwards (negative step)
};

// A plane of `rows` rows of `rowBytes` bytes with `pad` bytes between rows,
// whose last byte lies before a guard page.
struct GuardedPlane {
    // The last row gets no padding, so its final byte is also the final byte of the buffer. For
    // rowBytes 6, rows 3, pad 2 and offset 1 the size is 8 x 2 + 6 + 1 = 23. A plane with no rows,
    // such as the chroma of a picture one row high, still gets one byte.
    GuardedPlane(int rowBytes, int rows, int pad, int offset)
        : step(rowBytes + pad),
          buffer(static_cast<size_t>(rows > 0 ? step * (rows - 1) + rowBytes : 1) + offset),
          data(buffer.data() + offset) {}
    // The declaration order is needed: members are initialised in this order, buffer is sized from
    // step, and data points into buffer.
    int step;
    GuardedBuffer buffer;
    uint8_t* data;
    size_t bytes() const { return buffer.size(); }
};

std::string Describe(const LayoutCase& c, int level) {
    char text[160];
    sprintf(text, "%dx%d pad %d offset %d%s at %s", c.width, c.height, c.pad, c.offset, c.flip ? " flipped" : "",
            IppCpuLevelName(level));
    return text;
}

// Converts seeded planes at one level; returns the whole packed buffer
// (pre-filled, gaps included) and the status.
std::vector<uint8_t> RunPacked(PackedOp op, int bytesPerPixel, const LayoutCase& c, int level,
                               IppStatus* status) {
    GuardedPlane y(c.width, c.height, c.pad, c.offset);
    // Chroma sizes round down, so a 3 x 3 picture has a single sample in each chroma plane.
    // Reading a sample for the odd last column or row would leave the plane.
    GuardedPlane u(c.width / 2, c.height / 2, c.pad, c.offset);
    GuardedPlane v(c.width / 2, c.height / 2, c.pad, c.offset);
    // The level is not part of the seed, so all levels get the same input and the same prefilled
    // output for a layout.
    uint32_t seed = c.width * 7919u + c.height * 31u + c.pad;
    FillRandom(y.buffer.data(), y.bytes(), seed);
    FillRandom(u.buffer.data(), u.bytes(), seed + 1);
    FillRandom(v.buffer.data(), v.bytes(), seed + 2);
    GuardedPlane out(c.width * bytesPerPixel, c.height, c.pad, c.offset);
    FillRandom(out.buffer.data(), out.bytes(), seed + 3);
    const uint8_t* planes[3] = {y.data, u.data, v.data};
    int steps[3] = {y.step, u.step, v.step};
    uint8_t* dst = out.data;
    int dstStep = out.step;
    if (c.flip) {
        // Picture row 0 goes to the last buffer row and the negative step walks upwards. With
        // three rows the start is two steps into the buffer.
        dst += static_cast<size_t>(out.step) * (c.height - 1);
        dstStep = -out.step;
    }
    CpuLevelScope scope(level);
    *status = op(planes, steps, dst, dstStep, {c.width, c.height});
    return std::vector<uint8_t>(out.buffer.data(), out.buffer.data() + out.bytes());
}

// Covers 108 layouts. Widths 1 to 72 run through the possible remainders after a vector loop, with
// rows back to back; the second group adds larger widths, odd heights, a single row and, for most
// widths, gaps between rows.
std::vector<LayoutCase> AwkwardLayouts(bool withFlip) {
    std::vector<LayoutCase> cases;
    // The height follows from the width: width 1 gives 4 rows, width 2 gives 6 and width 3 gives
    // 2, so it is even throughout this group.
    for (int w = 1; w <= 72; ++w)
        cases.push_back({w, 2 + (w % 3) * 2, 0, w % 4, withFlip && (w % 5 == 0)});
    for (int w : {95, 96, 97, 126, 128, 130, 254, 704, 1922})
        for (int h : {1, 2, 3, 6})
            cases.push_back({w, h, (w % 7), h % 4, withFlip && h == 6});
    return cases;
}

void ExpectLevelsMatch(PackedOp op, int bytesPerPixel, bool withFlip) {
    for (const LayoutCase& c : AwkwardLayouts(withFlip)) {
        IppStatus refStatus;
        std::vector<uint8_t> ref = RunPacked(op, bytesPerPixel, c, kIppCpuC, &refStatus);
        // An odd width or height is a warning, not an error: the picture is still converted, so
        // the bytes are compared for these sizes too.
        IppStatus expectedStatus = (c.width % 2 || c.height % 2) ? kIppWarnOddSize : kIppOk;
        ASSERT_EQ(expectedStatus, refStatus) << Describe(c, kIppCpuC);
        for (int level : VectorLevels()) {
            IppStatus status;
            std::vector<uint8_t> got = RunPacked(op, bytesPerPixel, c, level, &status);
            EXPECT_EQ(refStatus, status) << Describe(c, level);
            long at = FirstDifference(ref.data(), got.data(), ref.size());
            // Indexing with `at` in the message is valid because gtest evaluates the message only
            // on failure, when `at` is not -1.
            ASSERT_EQ(-1, at) << Describe(c, level) << ": byte " << at << " got " << int(got[at]) << ", expected "
                              << int(ref[at]);
        }
    }
}

// Rounds first and clamps afterwards, so 255.6 becomes 256 and then 255, and -3.2 becomes 0.
uint8_t Clip(double v) {
    long r = lround(v);
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

}  // namespace

TEST(IppColor, Yuy2LayoutTakesPlanesInYVUOrder) {
    // 4 x 2 picture: Y 1..8, U 100, 101 and V 200, 201 (one chroma row).
    const uint8_t y[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t u[2] = {100, 101};
    const uint8_t v[2] = {200, 201};
    const uint8_t* planes[3] = {y, v, u};  // Y, V, U
    int steps[3] = {4, 2, 2};
    uint8_t out[16];
    memset(out, 0xee, sizeof out);
    ASSERT_EQ(kIppOk, ConvertYv12ToYuy2(planes, steps, out, 8, {4, 2}));
    // Each four bytes are Y, U, Y, V for two pixels. The second row repeats the chroma of the
    // first, since the picture has only one chroma row.
    const uint8_t expected[16] = {1, 100, 2, 200, 3, 101, 4, 201, 5, 100, 6, 200, 7, 101, 8, 201};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], out[i]) << "byte " << i;
}

TEST(IppColor, BgrFollowsTheFormulaForEveryChromaPair) {
    CpuLevelScope scope(kIppCpuC);
    // 512 x 2 pictures of one luma value; chroma pair i has V = i.
    static uint8_t y[2 * 512], u[256], v[256], out[2 * 512 * 3];
    // This conversion takes its planes as Y, U, V, unlike the YUY2 one, which takes V before U.
    const uint8_t* planes[3] = {y, u, v};
    int steps[3] = {512, 256, 256};
    for (int yy : {0, 16, 77, 128, 200, 255}) {
        memset(y, yy, sizeof y);
        for (int uu = 0; uu < 256; ++uu) {
            memset(u, uu, sizeof u);
            for (int i = 0; i < 256; ++i)
                v[i] = static_cast<uint8_t>(i);
            ASSERT_EQ(kIppOk, ConvertYuv420ToBgr24(planes, steps, out, 512 * 3, {512, 2}));
            for (int i = 0; i < 256; ++i) {
                double up = uu - 128.0, vp = i - 128.0;
                // Pair i covers pixels 2i and 2i + 1, which are 6 bytes of the row.
                const uint8_t* p = out + 6 * i;
                // The fixed-point result may differ by one from the rounded formula. For Y 128 and
                // U 228 the formula gives 128 + 203.2, which clips to 255.
                ASSERT_NEAR(Clip(yy + 2.032 * up), p[0], 1) << "B of Y " << yy << " U " << uu << " V " << i;
                ASSERT_NEAR(Clip(yy - 0.394 * up - 0.581 * vp), p[1], 1) << "G of Y " << yy << " U " << uu << " V " << i;
                ASSERT_NEAR(Clip(yy + 1.140 * vp), p[2], 1) << "R of Y " << yy << " U " << uu << " V " << i;
                ASSERT_EQ(0, memcmp(p, p + 3, 3)) << "both pixels of a chroma pair";
                ASSERT_EQ(0, memcmp(p, p + 512 * 3, 3)) << "both rows of a chroma row";
            }
        }
    }
}

TEST(IppColor, BgrNegativeStepWritesBottomUp) {
    // Row 0 dark, row 1 bright; the destination addresses the last buffer row.
    const uint8_t y[4] = {10, 10, 200, 200};
    // Chroma 128 means no colour, so B, G and R all equal the luma and any byte tells which
    // picture row it came from.
    const uint8_t c[1] = {128};
    const uint8_t* planes[3] = {y, c, c};
    int steps[3] = {2, 1, 1};
    uint8_t buf[2 * 8];
    memset(buf, 0xee, sizeof buf);
    ASSERT_EQ(kIppOk, ConvertYuv420ToBgr24(planes, steps, buf + 8, -8, {2, 2}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(200, buf[i]) << "buffer row 0 holds picture row 1, byte " << i;
        EXPECT_EQ(10, buf[8 + i]) << "buffer row 1 holds picture row 0, byte " << i;
    }
    EXPECT_EQ(0xee, buf[6]) << "row padding untouched";
    EXPECT_EQ(0xee, buf[14]);
}

TEST(IppColor, StatusOfOddSizesNullsAndEmptySizes) {
    uint8_t plane[64] = {};
    uint8_t out[256];
    const uint8_t* planes[3] = {plane, plane, plane};
    // The output planes share one array with the input planes. The calls overwrite each other's
    // data, which does not matter here because only the statuses are checked.
    uint8_t* outPlanes[3] = {plane, plane, plane};
    int steps[3] = {8, 4, 4};
    struct Case {
        IppSize roi;
        IppStatus expected;
    } cases[] = {{{4, 4}, kIppOk}, {{3, 4}, kIppWarnOddSize}, {{4, 3}, kIppWarnOddSize}, {{1, 1}, kIppWarnOddSize},
                 {{0, 4}, kIppErrSize}, {{4, -2}, kIppErrSize}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ConvertYv12ToYuy2(planes, steps, out, 16, c.roi)) << c.roi.width << "x" << c.roi.height;
        EXPECT_EQ(c.expected, ConvertYuv420ToBgr24(planes, steps, out, 24, c.roi)) << c.roi.width << "x" << c.roi.height;
        EXPECT_EQ(c.expected, ConvertRgb24ToYuv420(out, 24, outPlanes, steps, c.roi)) << c.roi.width << "x" << c.roi.height;
    }
    // One missing plane is enough for the null status, even when the other pointers and the size
    // are valid.
    const uint8_t* withNull[3] = {plane, nullptr, plane};
    EXPECT_EQ(kIppErrNull, ConvertYv12ToYuy2(withNull, steps, out, 16, {4, 4}));
    EXPECT_EQ(kIppErrNull, ConvertYuv420ToBgr24(planes, steps, nullptr, 24, {4, 4}));
    EXPECT_EQ(kIppErrNull, ConvertRgb24ToYuv420(nullptr, 24, outPlanes, steps, {4, 4}));
    EXPECT_EQ(kIppErrNull, ConvertYuv420ToBgr24(planes, nullptr, out, 24, {4, 4}));
}

TEST(IppColor, RgbToYuvFollowsTheFormulas) {
    CpuLevelScope scope(kIppCpuC);
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t rgb[2 * 6];
        for (uint8_t& b : rgb)
            b = static_cast<uint8_t>(rng() >> 24);
        uint8_t yp[4], u, v;
        uint8_t* planes[3] = {yp, &u, &v};
        int steps[3] = {2, 1, 1};
        ASSERT_EQ(kIppOk, ConvertRgb24ToYuv420(rgb, 6, planes, steps, {2, 2}));
        double sr = 0, sg = 0, sb = 0;
        int t[4], sumR = 0, sumB = 0;
        for (int p = 0; p < 4; ++p) {
            const uint8_t* px = rgb + 3 * p;
            // The weights add up to 256, so t is the luma with 8 fraction bits. White gives 255 x
            // 256 = 65280, and rounding brings it back to exactly 255.
            t[p] = 77 * px[0] + 150 * px[1] + 29 * px[2];
            EXPECT_EQ((t[p] + 128) >> 8, yp[p]) << "luma of pixel " << p;
            sumR += px[0];
            sumB += px[2];
            sr += px[0] / 4.0;
            sg += px[1] / 4.0;
            sb += px[2] / 4.0;
        }
        // Pixels 0, 1 are row 0 and 2, 3 row 1: columns (0, 2) and (1, 3).
        int sumY = (((t[0] + t[2] + 1) >> 1) + ((t[1] + t[3] + 1) >> 1) + 64) >> 7;
        auto clip = [](int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
        // 4030 / 32768 is 0.492 / 4, the quarter making up for sums over four pixels. For pure
        // blue sumB is 1020 and sumY 116, so U is 128 + 111 = 239.
        EXPECT_EQ(clip(128 + ((4030 * (sumB - sumY) + 16384) >> 15)), u) << "trial " << trial;
        // 7184 / 32768 is 0.877 / 4. Pure red gives 128 + 156 = 284, which is why the clip is
        // needed.
        EXPECT_EQ(clip(128 + ((7184 * (sumR - sumY) + 16384) >> 15)), v) << "trial " << trial;
        // A second check, independent of the integer constants: the means of the block go through
        // the real-valued formulas, with one level of tolerance.
        double ym = 0.299 * sr + 0.587 * sg + 0.114 * sb;
        EXPECT_NEAR(Clip(0.492 * (sb - ym) + 128), u, 1) << "trial " << trial;
        EXPECT_NEAR(Clip(0.877 * (sr - ym) + 128), v, 1) << "trial " << trial;
    }
}

TEST(IppColor, EveryColourIsWithinOneLevelOfTheExactValues) {
    // All 2^24 colours as flat 2 x 2 blocks, one row pair per (R, G) with B
    // along it, against Y = 0.299 R + 0.587 G + 0.114 B and U, V from it (not
    // rounded, clipped to 0..255). Largest differences of the fixed point:
    // Y 0.945, U 0.767, V 0.917.
    const int w = 2 * 256;
    std::vector<uint8_t> rgb(w * 2 * 3), yp(w * 2), up(w / 2), vp(w / 2);
    uint8_t* planes[3] = {yp.data(), up.data(), vp.data()};
    int steps[3] = {w, w / 2, w / 2};
    auto exact = [](double x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
    // The second entry is the level detected on this machine, so a vector level is measured only
    // where the processor has one.
    for (int level : {int(kIppCpuC), IppDetectCpuLevel()}) {
        CpuLevelScope scope(level);
        double worst[3] = {0, 0, 0};
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g) {
                // Columns 2b and 2b + 1 of both rows get blue value b, which makes every 2 x 2
                // block flat and gives it chroma sample b.
                for (int i = 0; i < w * 2; ++i) {
                    uint8_t* px = &rgb[3 * i];
                    px[0] = static_cast<uint8_t>(r);
                    px[1] = static_cast<uint8_t>(g);
                    px[2] = static_cast<uint8_t>((i % w) / 2);
                }
                ASSERT_EQ(kIppOk, ConvertRgb24ToYuv420(rgb.data(), w * 3, planes, steps, {w, 2}));
                for (int b = 0; b < 256; ++b) {
                    double y = 0.299 * r + 0.587 * g + 0.114 * b;
                    // One pixel stands for its block: luma 2b of the first row and chroma sample
                    // b.
                    double got[3] = {double(yp[2 * b]), double(up[b]), double(vp[b])};
                    double want[3] = {y, exact(0.492 * (b - y) + 128), exact(0.877 * (r - y) + 128)};
                    for (int k = 0; k < 3; ++k)
                        worst[k] = fmax(worst[k], fabs(got[k] - want[k]));
                }
            }
        // The luma limit is above 0.5 because of the weights: 77 / 256 is 0.3008 instead of 0.299,
        // which adds about 0.45 for full red to a rounding error of up to 0.5.
        EXPECT_LT(worst[0], 0.95) << "Y at " << IppCpuLevelName(level);
        EXPECT_LT(worst[1], 0.77) << "U at " << IppCpuLevelName(level);
        EXPECT_LT(worst[2], 0.92) << "V at " << IppCpuLevelName(level);
    }
}

TEST(IppColor, FlatColoursRoundTripWithinTwo) {
    const int w = 18, h = 6;  // wider than one vector step, so the kernels run
    for (int level : {int(kIppCpuC), IppDetectCpuLevel()}) {
        CpuLevelScope scope(level);
        int checked = 0;
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 15) {
                    double ym = 0.299 * r + 0.587 * g + 0.114 * b;
                    double ue = 0.492 * (b - ym) + 128, ve = 0.877 * (r - ym) + 128;
                    // A clipped U or V has lost part of the colour and cannot be converted back.
                    // Pure red would need V of about 285.
                    if (ue < 1 || ue > 254 || ve < 1 || ve > 254)
                        continue;  // outside what 8-bit U and V hold
                    uint8_t rgb[w * h * 3];
                    for (int i = 0; i < w * h; ++i) {
                        rgb[3 * i] = r;
                        rgb[3 * i + 1] = g;
                        rgb[3 * i + 2] = b;
                    }
                    uint8_t yp[w * h], up[w * h / 4], vp[w * h / 4];
                    uint8_t* planes[3] = {yp, up, vp};
                    int steps[3] = {w, w / 2, w / 2};
                    ASSERT_EQ(kIppOk, ConvertRgb24ToYuv420(rgb, w * 3, planes, steps, {w, h}));
                    const uint8_t* in[3] = {yp, up, vp};
                    uint8_t bgr[w * h * 3];
                    ASSERT_EQ(kIppOk, ConvertYuv420ToBgr24(in, steps, bgr, w * 3, {w, h}));
                    for (int i = 0; i < w * h; ++i) {
                        // The input is stored R, G, B and the output B, G, R, so blue is compared
                        // with byte 0 of the pixel and red with byte 2.
                        ASSERT_NEAR(b, bgr[3 * i], 2) << "B of " << r << "," << g << "," << b << " at " << IppCpuLevelName(level);
                        ASSERT_NEAR(g, bgr[3 * i + 1], 2) << "G of " << r << "," << g << "," << b;
                        ASSERT_NEAR(r, bgr[3 * i + 2], 2) << "R of " << r << "," << g << "," << b;
                    }
                    ++checked;
                }
        // Makes sure that the chroma filter above has not skipped nearly all of the 18 x 18 x 18
        // colours, which would let the test pass without checking much.
        EXPECT_GT(checked, 1000);
    }
}

TEST(IppColor, Yuy2VectorLevelsMatchTheReference) {
    // YUY2 takes two bytes per pixel; its rows are written downwards only.
    ExpectLevelsMatch(ConvertYv12ToYuy2, 2, false);
}

TEST(IppColor, BgrVectorLevelsMatchTheReference) {
    // BGR takes three bytes per pixel, and some of the layouts are written bottom-up.
    ExpectLevelsMatch(ConvertYuv420ToBgr24, 3, true);
}

namespace {

using Packed24ToYuv = IppStatus (*)(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3],
                                    IppSize roi);

// Converts a seeded packed picture (read upwards when c.flip) at one level;
// returns the three whole plane buffers.
std::vector<uint8_t> RunPackedToYuv(Packed24ToYuv op, const LayoutCase& c, int level, IppStatus* status) {
    GuardedPlane rgb(c.width * 3, c.height, c.pad, c.offset);
    // As in RunPacked, the level stays out of the seed; otherwise the outputs of two levels could
    // not be compared.
    uint32_t seed = c.width * 131u + c.height;
    FillRandom(rgb.buffer.data(), rgb.bytes(), seed);
    GuardedPlane y(c.width, c.height, c.pad, c.offset);
    GuardedPlane u(c.width / 2, c.height / 2, c.pad, c.offset);
    GuardedPlane v(c.width / 2, c.height / 2, c.pad, c.offset);
    // The planes are filled before the conversion so that row gaps and samples left unwritten at
    // odd sizes have known contents and take part in the comparison.
    FillRandom(y.buffer.data(), y.bytes(), seed + 1);
    FillRandom(u.buffer.data(), u.bytes(), seed + 2);
    FillRandom(v.buffer.data(), v.bytes(), seed + 3);
    uint8_t* planes[3] = {y.data, u.data, v.data};
    int steps[3] = {y.step, u.step, v.step};
    const uint8_t* src = rgb.data;
    int srcStep = rgb.step;
    if (c.flip) {
        // Reading starts at the last stored row, which becomes picture row 0, and the negative
        // step moves up from there.
        src += static_cast<size_t>(rgb.step) * (c.height - 1);
        srcStep = -rgb.step;
    }
    CpuLevelScope scope(level);
    *status = op(src, srcStep, planes, steps, {c.width, c.height});
    // The buffers are joined in the order Y, U, V, so a reported byte below the size of the Y
    // buffer is in luma and a later one in chroma. Offset bytes and gaps count as well.
    std::vector<uint8_t> all(y.buffer.data(), y.buffer.data() + y.bytes());
    all.insert(all.end(), u.buffer.data(), u.buffer.data() + u.bytes());
    all.insert(all.end(), v.buffer.data(), v.buffer.data() + v.bytes());
    return all;
}

}  // namespace

TEST(IppColor, PackedToYuvVectorLevelsMatchTheReference) {
    // Both byte orders go through the same layouts, so a vector path that mixes up R and B in just
    // one of them is caught.
    for (Packed24ToYuv op : {ConvertRgb24ToYuv420, ConvertBgr24ToYuv420}) {
        const char* name = op == ConvertRgb24ToYuv420 ? "RGB" : "BGR";
        for (const LayoutCase& c : AwkwardLayouts(true)) {
            IppStatus refStatus;
            std::vector<uint8_t> ref = RunPackedToYuv(op, c, kIppCpuC, &refStatus);
            for (int level : VectorLevels()) {
                IppStatus status;
                std::vector<uint8_t> got = RunPackedToYuv(op, c, level, &status);
                EXPECT_EQ(refStatus, status) << name << " " << Describe(c, level);
                long at = FirstDifference(ref.data(), got.data(), ref.size());
                ASSERT_EQ(-1, at) << name << " " << Describe(c, level) << ": byte " << at << " got "
                                  << int(got[at]) << ", expected " << int(ref[at]);
            }
        }
    }
}

TEST(IppColor, BgrOrderAndUpwardRowsGiveTheSamePicture) {
    // A 4 x 2 R, G, B picture, and the same stored B, G, R bottom-up.
    std::mt19937 rng(3);
    uint8_t rgb[2 * 12], bgrUp[2 * 12];
    for (uint8_t& b : rgb)
        b = static_cast<uint8_t>(rng() >> 24);
    // Reverses the rows and the bytes within each pixel. For j, i and k all 0, bgrUp[12] takes
    // rgb[2], the blue byte of the first pixel.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                bgrUp[(1 - j) * 12 + 3 * i + k] = rgb[j * 12 + 3 * i + 2 - k];
    uint8_t a[12], b[12];
    // The three planes lie back to back in 12 bytes, 8 of Y, 2 of U and 2 of V, so one memcmp at
    // the end covers the whole picture.
    uint8_t* pa[3] = {a, a + 8, a + 10};
    uint8_t* pb[3] = {b, b + 8, b + 10};
    int steps[3] = {4, 2, 2};
    ASSERT_EQ(kIppOk, ConvertRgb24ToYuv420(rgb, 12, pa, steps, {4, 2}));
    // Starting at byte 12 with step -12 reads picture row 0 first, which undoes the reversed row
    // order.
    ASSERT_EQ(kIppOk, ConvertBgr24ToYuv420(bgrUp + 12, -12, pb, steps, {4, 2}));
    EXPECT_EQ(0, memcmp(a, b, 12));
}
