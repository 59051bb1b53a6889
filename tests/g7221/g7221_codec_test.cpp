// The codec's stages: bit packing, transform, categorisation, encoder limits,
// decoder robustness and concealment.
#include <g7221/g7221_bitstream.h>
#include <g7221/g7221_codec.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>
#include <vector>

#include "g7221_test_signals.h"

using namespace g7221;
using namespace g7221test;

namespace {

const int kRates[] = {16000, 24000, 32000};

struct Xorshift {
    uint32_t s;
    explicit Xorshift(uint32_t seed) : s(seed) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// A buffer of n bytes that ends where an inaccessible page begins, so any
// access past its end faults.
class PageEndBuffer {
public:
    explicit PageEndBuffer(size_t n) : m_n(n) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_page = si.dwPageSize;
        m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
    }
    ~PageEndBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    BYTE* Data() { return m_base + m_page - m_n; }

private:
    size_t m_n;
    size_t m_page;
    BYTE* m_base;
};

void EncodeAll(const std::vector<int16_t>& pcm, int rate, std::vector<uint8_t>* stream) {
    EncoderState enc;
    InitEncoder(&enc, FrameBitsForRate(rate), Dct4Plain);
    int bytes = FrameBitsForRate(rate) / 8;
    stream->assign(pcm.size() / kFrameSamples * bytes, 0);
    for (size_t f = 0; f < pcm.size() / kFrameSamples; ++f)
        EncodeFrame(&enc, &pcm[f * kFrameSamples], stream->data() + f * bytes);
}

}  // namespace

TEST(G7221Bits, WordsGoHighByteFirstMostSignificantBitFirst) {
    uint8_t frame[4];
    BitWriter w(frame, 32);
    w.WriteBits(0x1234, 16);
    w.WriteBits(0x5, 3);   // 101
    w.WriteBits(0x0, 2);
    w.PadWithOnes();
    EXPECT_FALSE(w.Overflowed());
    EXPECT_EQ(frame[0], 0x12);
    EXPECT_EQ(frame[1], 0x34);
    EXPECT_EQ(frame[2], 0xA7) << "got 0x" << std::hex << int(frame[2]) << ", expected 101 00 111";
    EXPECT_EQ(frame[3], 0xFF);

    BitReader r(frame, 32);
    EXPECT_EQ(r.ReadBits(16), 0x1234u);
    EXPECT_EQ(r.ReadBits(5), 0x14u);
    EXPECT_EQ(r.Left(), 11);
}

TEST(G7221Bits, NeitherSidePassesTheFrameEnd) {
    uint8_t frame[3] = {0, 0, 0xEE};
    BitWriter w(frame, 16);
    w.WriteBits(0xFFFF, 12);
    w.WriteBits(0xFF, 8);   // would pass the end: refused whole
    EXPECT_TRUE(w.Overflowed());
    EXPECT_EQ(w.Position(), 12);
    w.PadWithOnes();
    EXPECT_EQ(frame[2], 0xEE);

    BitReader r(frame, 16);
    r.ReadBits(16);
    EXPECT_EQ(r.ReadBit(), 0);
    EXPECT_EQ(r.Left(), 0);
}

TEST(G7221Transform, Sse2MatchesPlainAndBothMatchTheDefinition) {
    Xorshift rng(7);
    float in[kFrameSamples], plain[kFrameSamples], sse2[kFrameSamples];
    for (float& x : in)
        x = static_cast<float>(static_cast<int>(rng.Next() % 20001) - 10000);
    Dct4Plain(in, plain);
    Dct4Sse2(in, sse2);
    double worst = 0, worstDef = 0;
    for (int k = 0; k < kFrameSamples; ++k) {
        double def = 0;
        for (int n = 0; n < kFrameSamples; ++n)
            def += in[n] * cos(kPi * (n + 0.5) * (k + 0.5) / kFrameSamples);
        worstDef = fmax(worstDef, fabs(def - plain[k]));
        worst = fmax(worst, fabs(plain[k] - sse2[k]));
    }
    // Outputs reach about 1e5 here; float keeps about 7 digits.
    EXPECT_LT(worstDef, 0.5) << "plain DCT-IV differs from the sum";
    EXPECT_LT(worst, 0.5) << "SSE2 DCT-IV differs from the plain one";
}

TEST(G7221Transform, SynthesisInvertsAnalysisWithOneFrameDelay) {
    std::vector<int16_t> pcm = Noise(20000, kFrameSamples * 6, 99);
    for (Dct4Fn dct4 : {Dct4Plain, Dct4Sse2}) {
        float history[kFrameSamples] = {}, overlap[kFrameSamples / 2] = {};
        double worst = 0;
        for (int f = 0; f < 6; ++f) {
            float coefs[kFrameSamples], out[kFrameSamples];
            MltAnalysis(dct4, history, &pcm[f * kFrameSamples], coefs);
            MltSynthesis(dct4, coefs, overlap, out);
            if (f > 0)
                for (int i = 0; i < kFrameSamples; ++i)
                    worst = fmax(worst, fabs(out[i] - pcm[(f - 1) * kFrameSamples + i]));
        }
        EXPECT_LT(worst, 0.1) << (dct4 == Dct4Plain ? "plain" : "sse2");
    }
}

TEST(G7221Categorize, SixteenCategorisationsFromRichToPoor) {
    Xorshift rng(11);
    for (int trial = 0; trial < 500; ++trial) {
        int power[kRegions];
        power[0] = static_cast<int>(rng.Next() % 32) - 7;
        for (int r = 1; r < kRegions; ++r)
            power[r] = power[r - 1] + static_cast<int>(rng.Next() % 24) - 12;
        int budget = 100 + static_cast<int>(rng.Next() % 540);
        int categories[kRegions], balance[kBalanceSteps];
        ASSERT_TRUE(Categorize(power, budget, categories, balance));
        int previous = 1 << 30;
        for (int control = 0; control < kCategorizations; ++control) {
            int cat[kRegions], expected = 0;
            ApplyRateControl(categories, balance, control, cat);
            for (int r = 0; r < kRegions; ++r) {
                ASSERT_GE(cat[r], 0);
                ASSERT_LE(cat[r], kNoiseCategory);
                expected += kExpectedBits[cat[r]];
            }
            EXPECT_LE(expected, previous) << "categorisation " << control << " costs more than the one before";
            previous = expected;
        }
        for (int i = 0; i < kBalanceSteps; ++i) {
            ASSERT_GE(balance[i], 0);
            ASSERT_LT(balance[i], kRegions);
        }
    }
}

TEST(G7221Categorize, StandardBudgetCountsFiveEighthsAbove320Bits) {
    struct { int bits; BudgetRule rule; int expected; } cases[] = {
        {300, kBudgetStandard, 300}, {320, kBudgetStandard, 320}, {328, kBudgetStandard, 325},
        {600, kBudgetStandard, 495}, {600, kBudgetAllBits, 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CategorizationBudget(c.bits, c.rule), c.expected) << c.bits << " bits";
}

TEST(G7221Encoder, EveryVectorItSendsHasACodeWord) {
    for (int c = 0; c < kVectorCategories; ++c) {
        const VectorBook& book = kVectorBooks[c];
        int base = kMaxMagnitudeIndex[c] + 1;
        for (int i = 0; i < book.entries; ++i) {
            int s = SubstituteVector(c, i);
            ASSERT_GE(s, 0);
            ASSERT_GT(book.bits[s], 0) << "category " << c << " vector " << i << " sent without code word";
            // No coefficient's magnitude grows.
            for (int a = i, b = s, j = 0; j < kVectorDimension[c]; ++j, a /= base, b /= base)
                EXPECT_LE(b % base, a % base) << "category " << c << " vector " << i;
            if (book.bits[i])
                EXPECT_EQ(s, i);
        }
    }
}

// Loud and awkward input pushes the quantiser to its largest magnitudes (the
// uncodable combinations) and the frame to its bit limit: every frame must
// still parse cleanly, and no byte past the frame is written.
TEST(G7221Encoder, FramesFitAndParseForHardInput) {
    std::vector<std::vector<int16_t>> inputs;
    const int n = kFrameSamples * 40;
    inputs.push_back(std::vector<int16_t>(n, 0));
    inputs.push_back(Noise(32767, n, 1));
    inputs.push_back(Tone(1000, 32767, n));
    std::vector<int16_t> square(n), clicks(n, 0);
    for (int i = 0; i < n; ++i)
        square[i] = (i / 20) % 2 ? 32767 : -32768;
    for (int i = 0; i < n; i += 97)
        clicks[i] = 32767;
    inputs.push_back(square);
    inputs.push_back(clicks);
    inputs.push_back(Sweep(50, 7900, 30000, n));
    for (int rate : kRates) {
        const int bytes = FrameBitsForRate(rate) / 8;
        for (size_t k = 0; k < inputs.size(); ++k) {
            EncoderState enc;
            DecoderState dec;
            InitEncoder(&enc, bytes * 8, Dct4Sse2);
            InitDecoder(&dec, bytes * 8, Dct4Sse2);
            for (int f = 0; f < n / kFrameSamples; ++f) {
                uint8_t frame[100];
                memset(frame, 0xA5, sizeof(frame));
                EncodeFrame(&enc, &inputs[k][f * kFrameSamples], frame);
                for (int i = bytes; i < static_cast<int>(sizeof(frame)); ++i)
                    ASSERT_EQ(frame[i], 0xA5) << "byte " << i << " past the frame written";
                float coefs[kFrameSamples];
                int error = DecodeCoefficients(&dec, frame, coefs);
                ASSERT_EQ(error, kFrameOk) << "rate " << rate << " input " << k << " frame " << f;
            }
        }
    }
}

TEST(G7221Decoder, AnyFrameDecodesWithinItsBuffers) {
    for (int rate : kRates) {
        const int bytes = FrameBitsForRate(rate) / 8;
        PageEndBuffer frame(bytes);
        PageEndBuffer pcm(kFrameSamples * sizeof(int16_t));
        DecoderState dec;
        InitDecoder(&dec, bytes * 8, Dct4Plain);
        Xorshift rng(static_cast<uint32_t>(rate));
        int outOfBitsAt15 = 0, outOfBitsBelow15 = 0, concealed = 0;
        for (int f = 0; f < 3000; ++f) {
            BYTE* p = frame.Data();
            for (int i = 0; i < bytes; ++i)
                p[i] = static_cast<BYTE>(rng.Next() >> 24);
            if (f == 0)
                memset(p, 0, bytes);
            if (f == 1)
                memset(p, 0xFF, bytes);
            if (f % 2 == 0 && f > 1) {
                // A valid envelope, so the random rest reaches the vector data.
                std::vector<uint8_t> head(bytes);
                memcpy(head.data(), p, bytes);
                BitWriter w(p, bytes * 8);
                int power = static_cast<int>(rng.Next() % 20) - 5;
                w.WriteBits(static_cast<unsigned>(power + kRegion0Offset), kRegion0FieldBits);
                for (int r = 1; r < kRegions; ++r) {
                    int d = static_cast<int>(rng.Next() % 5) - 2;
                    if (power + d < kPowerIndexMin || power + d > kPowerIndexMax)
                        d = 0;
                    power += d;
                    w.WriteBits(kDiffCode[r - 1][d - kDiffMin], kDiffBits[r - 1][d - kDiffMin]);
                }
                w.WriteBits(rng.Next() % 16, kRateControlBits);
                // Every fourth frame carries zero bits after it: long code
                // words with many sign bits, which run out of bits.
                bool zeros = f % 4 == 0;
                for (int i = w.Position(); i < bytes * 8; ++i)
                    w.WriteBits(zeros ? 0 : (head[i / 8] >> (i % 8)) & 1, 1);
            }
            int error = DecodeFrame(&dec, p, reinterpret_cast<int16_t*>(pcm.Data()));
            concealed += error != kFrameOk;
            // Find the rate control the frame carried to check the out-of-bits rule.
            BitReader bits(p, bytes * 8);
            bits.ReadBits(kRegion0FieldBits);
            for (int r = 1; r < kRegions; ++r) {
                int node = 0;
                for (;;) {
                    int child = kDiffTree[r - 1][node][bits.ReadBit()];
                    if (child <= 0)
                        break;
                    node = child;
                }
            }
            int control = static_cast<int>(bits.ReadBits(kRateControlBits));
            if (error & kFrameOutOfBits)
                (control == kCategorizations - 1 ? outOfBitsAt15 : outOfBitsBelow15)++;
        }
        EXPECT_EQ(outOfBitsAt15, 0) << "running out of bits at rate control 15 is no error";
        EXPECT_GT(outOfBitsBelow15, 0) << "random frames should run out of bits sometimes";
        EXPECT_GT(concealed, 0);
    }
}

// A hand-made frame: flat envelope at `power` (region 0 field power + 7),
// optionally one difference of +11 that lifts region 1 past 24.
std::vector<uint8_t> MakeFrame(int rate, int power, bool outOfRange, int control, bool zeroPadding) {
    int bits = FrameBitsForRate(rate);
    std::vector<uint8_t> frame(bits / 8);
    BitWriter w(frame.data(), bits);
    w.WriteBits(static_cast<unsigned>(power + kRegion0Offset), kRegion0FieldBits);
    for (int r = 1; r < kRegions; ++r) {
        int d = (outOfRange && r == 1 ? 11 : 0) - kDiffMin;
        w.WriteBits(kDiffCode[r - 1][d], kDiffBits[r - 1][d]);
    }
    w.WriteBits(static_cast<unsigned>(control), kRateControlBits);
    // Vector data: the all-zero vector of every region, as the decoder will
    // categorise it.
    int powers[kRegions];
    for (int r = 0; r < kRegions; ++r)
        powers[r] = power + (outOfRange && r >= 1 ? 11 : 0);
    int categories[kRegions], balance[kBalanceSteps], cat[kRegions];
    Categorize(powers, CategorizationBudget(w.Left(), kBudgetStandard), categories, balance);
    ApplyRateControl(categories, balance, control, cat);
    for (int r = 0; r < kRegions; ++r)
        if (cat[r] < kNoiseCategory)
            for (int v = 0; v < kVectorsPerRegion[cat[r]]; ++v)
                w.WriteBits(kVectorBooks[cat[r]].code[0], kVectorBooks[cat[r]].bits[0]);
    if (zeroPadding && w.Left() > 0)
        w.WriteBits(0, 1);
    w.PadWithOnes();
    return frame;
}

TEST(G7221Decoder, DamagedFramesRepeatTheLastGoodOneOnce) {
    DecoderState dec;
    InitDecoder(&dec, FrameBitsForRate(24000), Dct4Plain);
    // A real frame first, so there is something to repeat.
    std::vector<uint8_t> stream;
    EncodeAll(Tone(1000, 8000, kFrameSamples * 3), 24000, &stream);
    float good[kFrameSamples], coefs[kFrameSamples];
    for (int f = 0; f < 3; ++f)
        ASSERT_EQ(DecodeCoefficients(&dec, &stream[f * 60], good), kFrameOk);

    struct { const char* what; std::vector<uint8_t> frame; int error; } cases[] = {
        {"power index 35", MakeFrame(24000, 24, true, 0, false), kFramePowerRange},
        {"a zero padding bit", MakeFrame(24000, 0, false, 15, true), kFramePadding},
    };
    for (auto& c : cases) {
        InitDecoder(&dec, FrameBitsForRate(24000), Dct4Plain);
        for (int f = 0; f < 3; ++f)
            DecodeCoefficients(&dec, &stream[f * 60], good);
        EXPECT_EQ(DecodeCoefficients(&dec, c.frame.data(), coefs), c.error) << c.what;
        for (int i = 0; i < kFrameSamples; ++i)
            ASSERT_EQ(coefs[i], good[i]) << c.what << ": coefficient " << i << " not repeated";
        EXPECT_EQ(DecodeCoefficients(&dec, c.frame.data(), coefs), c.error) << c.what;
        for (int i = 0; i < kFrameSamples; ++i)
            ASSERT_EQ(coefs[i], 0.0f) << c.what << ": second damaged frame should be silent";
    }
    // The same frames without the fault decode as sent.
    EXPECT_EQ(DecodeCoefficients(&dec, MakeFrame(24000, 0, false, 15, false).data(), coefs), kFrameOk);
    EXPECT_EQ(DecodeCoefficients(&dec, MakeFrame(24000, 3, false, 0, false).data(), coefs), kFrameOk);
}
