// The sample Motion JPEG plug-in as the library calls it: its entry and
// version objects, the factory's types, the slots of its codec objects, and
// decoding pictures made by another encoder (baseline 4:2:0, 4:2:2, 4:4:4,
// progressive, grey, odd sizes), its own encoder's pictures, and broken input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "jpeg_pattern.h"
#include "mjpeg_plugin.h"
#include "slot_of.h"

namespace {

// Loads the plug-in once per test through the fixture and drives its decoders and encoders by
// interface pointer. Picture holds no pixels: Decode fills in plane pointers and steps that lead
// into the decoder's memory, so the tests read them before they release the decoder. Pictures are
// checked by sampling a few points against known patch or pattern colours, with a tolerance for
// lossy coding. A return of 0 from Decode or Encode means failure.
struct Picture {
    BYTE* planes[3] = {};
    int steps[3] = {};
};

class MjpegPlugin : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // the factory without checking the load again.
    void SetUp() override { ASSERT_TRUE(plugin.Load()); }

    // The caller owns the returned reference and must release it. A null result is recorded here
    // but still returned, so callers that go on to use it need their own check.
    VVideoDecoder* NewDecoder(int type, int width, int height) {
        VVideoDecoder* decoder = plugin.Factory()->CreateDecoder(type, width, height);
        EXPECT_NE(nullptr, decoder) << "type " << type << " " << width << "x" << height;
        return decoder;
    }

    int Decode(VVideoDecoder* decoder, const std::vector<BYTE>& data, Picture* picture) {
        // The last three outputs start from a sentinel and are dropped afterwards; these tests
        // judge a decode by its return value and by the planes and steps.
        int a = static_cast<int>(kSentinel), b = static_cast<int>(kSentinel);
        int downscaled = static_cast<int>(kSentinel);
        return decoder->Decode(data.data(), static_cast<int>(data.size()), picture->planes,
                               picture->steps, &a, &b, &downscaled);
    }

    CMjpegPlugin plugin;
};

TEST_F(MjpegPlugin, EntryVersionAndTypes) {
    auto* version = static_cast<IDllVersion*>(plugin.Base()->GetInterface(IID_IDllVersion));
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(3, version->GetKind());
    EXPECT_EQ(1, version->GetVersion());
    EXPECT_STREQ(L"MJPEG VIDEO", plugin.Base()->GetName());
    IVideoFactory* factory = plugin.Factory();
    // The index is not the type number: the factory lists 2, 0, 1, and callers have to go through
    // GetTypeAt.
    ASSERT_EQ(3, factory->GetTypeCount());
    EXPECT_EQ(2, factory->GetTypeAt(0));
    EXPECT_EQ(0, factory->GetTypeAt(1));
    EXPECT_EQ(1, factory->GetTypeAt(2));
    EXPECT_EQ(nullptr, factory->CreateDecoder(5, 64, 48));
    // MPEG-4 is encoded only.
    EXPECT_EQ(nullptr, factory->CreateDecoder(1, 64, 48));
    VVideoEncoder* mpeg4 = factory->CreateEncoder(1, 64, 48);
    EXPECT_NE(nullptr, mpeg4);
    if (mpeg4)
        mpeg4->Release();
    EXPECT_EQ(nullptr, factory->CreateDecoder(2, 0, 48));
    EXPECT_EQ(nullptr, factory->CreateDecoder(2, 64, -1));
    EXPECT_EQ(nullptr, factory->CreateEncoder(5, 64, 48));
    // 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits hold, so the size has to be
    // refused before a wrapped product is used for an allocation.
    EXPECT_EQ(nullptr, factory->CreateDecoder(2, 100000, 100000));
}

TEST(VideoPluginSlots, TablesHaveTheSlotsTheLibraryCalls) {
    // Callers built separately reach these methods by their position in the virtual table. Moving
    // or inserting a virtual method would still compile but would send such calls to the wrong
    // function; this table catches that.
    struct Case { const char* name; int got; int expected; } cases[] = {
        {"factory GetTypeCount", SlotOf(&IVideoFactory::GetTypeCount), 3},
        {"factory GetTypeAt", SlotOf(&IVideoFactory::GetTypeAt), 4},
        {"factory CreateDecoder", SlotOf(&IVideoFactory::CreateDecoder), 5},
        {"factory CreateEncoder", SlotOf(&IVideoFactory::CreateEncoder), 6},
        {"decoder SetOptionA", SlotOf(&VVideoDecoder::SetOptionA), 3},
        {"decoder SetOptionB", SlotOf(&VVideoDecoder::SetOptionB), 5},
        {"decoder SetScaleDivisor", SlotOf(&VVideoDecoder::SetScaleDivisor), 7},
        {"decoder Decode", SlotOf(&VVideoDecoder::Decode), 11},
        {"encoder SetOptionA", SlotOf(&VVideoEncoder::SetOptionA), 3},
        {"encoder SetOptionB", SlotOf(&VVideoEncoder::SetOptionB), 4},
        {"encoder SetQualityA", SlotOf(&VVideoEncoder::SetQualityA), 5},
        {"encoder SetQualityB", SlotOf(&VVideoEncoder::SetQualityB), 6},
        {"encoder SetOptionC", SlotOf(&VVideoEncoder::SetOptionC), 7},
        {"encoder SetOptionD", SlotOf(&VVideoEncoder::SetOptionD), 8},
        {"encoder Flush", SlotOf(&VVideoEncoder::Flush), 10},
        {"encoder Encode", SlotOf(&VVideoEncoder::Encode), 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.name;
}

// The quadrant centres of a width x height picture hold the four patches.
void ExpectPatches(const Picture& p, int width, int height, bool grey, const std::string& what) {
    // For 96 x 64 the sample points are x = 24 or 72 and y = 16 or 48, far from the patch borders,
    // where compression and chroma subsampling blend colours.
    int xs[2] = {width / 4, width * 3 / 4}, ys[2] = {height / 4, height * 3 / 4};
    std::vector<YuvPatch> patches = FixturePatches();
    for (int q = 0; q < 4; ++q) {
        const YuvPatch& patch = patches[q];
        // Bit 0 of q picks the column and bit 1 the row, so patches run top-left, top-right,
        // bottom-left, bottom-right. The order of FixturePatches must match.
        int x = xs[q & 1], y = ys[q >> 1];
        int gotY = p.planes[0][y * p.steps[0] + x];
        // Chroma has half the resolution both ways: luma point (72, 48) reads chroma (36, 24). The
        // plane's own step is used because it may be wider than the picture.
        int gotCb = p.planes[1][(y / 2) * p.steps[1] + x / 2];
        int gotCr = p.planes[2][(y / 2) * p.steps[2] + x / 2];
        EXPECT_NEAR(patch.y, gotY, 4) << what << " " << patch.name << " Y";
        // A picture without colour must come out with neutral chroma, 128, whatever the patch's
        // own colour is.
        EXPECT_NEAR(grey ? 128 : patch.cb, gotCb, 4) << what << " " << patch.name << " Cb";
        EXPECT_NEAR(grey ? 128 : patch.cr, gotCr, 4) << what << " " << patch.name << " Cr";
    }
}

TEST_F(MjpegPlugin, DecodesPicturesOfAnotherEncoder) {
    struct Case { const char* file; int width; int height; bool grey; } cases[] = {
        {"q420.jpg", 96, 64, false}, {"q422.jpg", 96, 64, false}, {"q444.jpg", 96, 64, false},
        {"prog.jpg", 96, 64, false}, {"grey.jpg", 96, 64, true},  {"odd.jpg", 350, 289, false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> data = ReadJpegFixture(c.file);
        ASSERT_GT(data.size(), 100u) << c.file;
        for (int type : {0, 2}) {
            VVideoDecoder* decoder = NewDecoder(type, c.width, c.height);
            ASSERT_NE(nullptr, decoder);
            Picture p;
            ASSERT_NE(0, Decode(decoder, data, &p)) << c.file;
            // Rounds up to even, as 4:2:0 needs: 350 stays 350 and 289 becomes 290.
            int evenW = (c.width + 1) & ~1, evenH = (c.height + 1) & ~1;
            EXPECT_GE(p.steps[0], evenW) << c.file;
            EXPECT_GE(p.steps[1], evenW / 2) << c.file;
            // The chroma plane follows the padded luma rows, so for the odd picture it starts
            // after 290 rows and not 289.
            EXPECT_EQ(p.planes[1], p.planes[0] + p.steps[0] * evenH) << c.file;
            ExpectPatches(p, c.width, c.height, c.grey, c.file);
            // The padded row and column repeat the picture's last ones.
            if (evenH != c.height) {
                // For height 289 this compares row 288, the last real one, with row 289, the
                // padding.
                EXPECT_EQ(p.planes[0][(evenH - 2) * p.steps[0] + 10], p.planes[0][(evenH - 1) * p.steps[0] + 10]);
            }
            // Zero shows that the test held the last reference and that decoding left none behind.
            EXPECT_EQ(0u, decoder->Release());
        }
    }
}

TEST_F(MjpegPlugin, CropsAndPadsToItsCreationSize) {
    std::vector<BYTE> data = ReadJpegFixture("q420.jpg");   // 96 x 64
    VVideoDecoder* small = NewDecoder(0, 48, 32);
    VVideoDecoder* large = NewDecoder(0, 120, 80);
    Picture s, l;
    ASSERT_NE(0, Decode(small, data, &s));
    ASSERT_NE(0, Decode(large, data, &l));
    // The steps equal the widths for these two sizes, and the literal offsets below rely on that.
    EXPECT_EQ(48, s.steps[0]);
    EXPECT_EQ(120, l.steps[0]);
    std::vector<YuvPatch> patches = FixturePatches();
    EXPECT_NEAR(patches[0].y, s.planes[0][10 * 48 + 10], 4);           // red top-left
    // Pixel (119, 79) is the bottom-right corner of the 120 x 80 output, outside the 96 x 64
    // picture. It takes the colour of the nearest edge, which belongs to the fourth patch.
    EXPECT_NEAR(patches[3].y, l.planes[0][79 * 120 + 119], 4);         // grey repeated
    small->Release();
    large->Release();
}

TEST_F(MjpegPlugin, LengthPrefixedPictureDecodes) {
    std::vector<BYTE> jpeg = ReadJpegFixture("q444.jpg");
    // A 16-bit length n with the picture at (n >> 3) + 3.
    int n = 8 * 5;
    // With n = 40 the picture starts at (40 >> 3) + 3 = 8, so eight bytes go in front of it: the
    // length, low byte first, and six zeros.
    std::vector<BYTE> data(5 + 3, 0);
    data[0] = static_cast<BYTE>(n);
    data[1] = static_cast<BYTE>(n >> 8);
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    VVideoDecoder* decoder = NewDecoder(0, 96, 64);
    Picture p;
    ASSERT_NE(0, Decode(decoder, data, &p));
    ExpectPatches(p, 96, 64, false, "prefixed");
    decoder->Release();
}

TEST_F(MjpegPlugin, OwnEncoderRoundTripsAtSeveralSizes) {
    // The first three sizes are whole 16 x 16 MCUs. 40 x 24 is 2.5 by 1.5 MCUs and 168 x 120 is
    // 10.5 by 7.5, so those also exercise partly filled blocks at the right and bottom edges.
    struct Case { int width, height; } sizes[] = {{64, 48}, {352, 288}, {704, 576}, {40, 24}, {168, 120}};
    for (const Case& c : sizes) {
        VVideoEncoder* encoder = plugin.Factory()->CreateEncoder(2, c.width, c.height);
        ASSERT_NE(nullptr, encoder);
        encoder->SetQualityA(90);
        VVideoDecoder* decoder = NewDecoder(2, c.width, c.height);
        // One encoder and one decoder serve all three frames, so state left over from an earlier
        // frame would show as wrong pixels in a later one.
        for (int frame = 0; frame < 3; ++frame) {
            CPattern pattern(c.width, c.height, frame);
            const BYTE* planes[3] = {pattern.y.data(), pattern.u.data(), pattern.v.data()};
            const int steps[3] = {c.width, c.width / 2, c.width / 2};
            std::vector<BYTE> out(c.width * c.height * 2 + 20000, 0xCC);
            int bytes = static_cast<int>(kSentinel);
            // The preset value differs from the expected 1, so an encoder that leaves the type
            // unwritten fails the check.
            BYTE type = 0x77;
            ASSERT_NE(0, encoder->Encode(planes, steps, c.width, c.height, out.data(), &bytes, &type,
                                         static_cast<int>(out.size())));
            EXPECT_EQ(1, type);
            ASSERT_GT(bytes, 100);
            out.resize(bytes);
            // Start of image, then an APP0 segment of length 16 with its JFIF tag. The zero byte
            // inside rules out a string compare.
            EXPECT_EQ(0, std::memcmp(out.data(), "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
            Picture p;
            ASSERT_NE(0, Decode(decoder, out, &p)) << c.width << "x" << c.height;
            int x0 = pattern.SquareX(), y0 = pattern.SquareY();
            EXPECT_NEAR(230, p.planes[0][(y0 + 8) * p.steps[0] + x0 + 8], 6) << "square of frame " << frame;
            // A point 30 right and 24 down of the square's corner, where the background value is
            // expected. The remainders wrap it back into the picture when the square is near an
            // edge.
            EXPECT_NEAR(90, p.planes[0][((y0 + 24) % c.height) * p.steps[0] + (x0 + 30) % c.width], 6);
            EXPECT_NEAR(60, p.planes[1][2 * p.steps[1] + 3], 6);
            EXPECT_NEAR(100, p.planes[2][(c.height / 2 - 2) * p.steps[2] + 3], 6);
        }
        encoder->Release();
        decoder->Release();
    }
}

TEST_F(MjpegPlugin, EncoderNeverWritesPastItsCapacity) {
    VVideoEncoder* encoder = plugin.Factory()->CreateEncoder(2, 64, 48);
    CPattern pattern(64, 48, 1);
    const BYTE* planes[3] = {pattern.y.data(), pattern.u.data(), pattern.v.data()};
    const int steps[3] = {64, 32, 32};
    // The buffer is larger than the capacity of 100 given to the encoder, so a write past the
    // limit lands in memory the test owns and shows up as a byte that is no longer CC.
    std::vector<BYTE> out(400, 0xCC);
    int bytes = static_cast<int>(kSentinel);
    BYTE type = 0x77;
    EXPECT_EQ(0, encoder->Encode(planes, steps, 64, 48, out.data(), &bytes, &type, 100));
    // The count is reset to 0 on failure, so a caller that looks only at the count takes no stale
    // length.
    EXPECT_EQ(0, bytes);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(0xCC, out[i]) << "byte " << i << " written";
    EXPECT_EQ(0, encoder->Encode(nullptr, steps, 64, 48, out.data(), &bytes, &type, 400));
    encoder->Release();
}

TEST_F(MjpegPlugin, BrokenPicturesFailWithoutHarm) {
    std::vector<BYTE> good = ReadJpegFixture("odd.jpg");
    std::vector<BYTE> prog = ReadJpegFixture("prog.jpg");
    VVideoDecoder* decoder = NewDecoder(0, 350, 289);
    VVideoDecoder* progressive = NewDecoder(0, 96, 64);
    Picture p;
    // Decoding a good picture first means the broken ones meet a decoder that already holds tables
    // and planes, which must not be passed off as a new result.
    ASSERT_NE(0, Decode(decoder, good, &p));

    std::vector<std::vector<BYTE>> broken;
    broken.push_back({});
    broken.push_back({0xFF, 0xD8});
    broken.push_back(std::vector<BYTE>(good.begin(), good.begin() + good.size() / 2));   // truncated
    broken.push_back(std::vector<BYTE>(good.begin(), good.begin() + 200));               // no scan
    std::vector<BYTE> garbage = good;
    // Overwrites 800 bytes near the end and leaves the last 100 alone, so the headers and the end
    // of the file stay intact. The fixture must be longer than 900 bytes, or the unsigned
    // subtraction would wrap.
    for (size_t i = good.size() - 900; i < good.size() - 100; ++i)
        garbage[i] = static_cast<BYTE>(i * 37 + 0xFF);
    broken.push_back(garbage);
    std::vector<BYTE> notJpeg(1000, 0x42);
    broken.push_back(notJpeg);
    for (size_t i = 0; i < broken.size(); ++i) {
        Picture q;
        EXPECT_EQ(0, Decode(decoder, broken[i], &q)) << "case " << i;
    }
    // A start of frame with 12-bit samples or 4 components.
    for (size_t i = 0; i + 9 < good.size(); ++i) {
        // Counted from the FF, the sample precision is at +4 and the component count at +9, which
        // is also why the loop stops nine bytes before the end.
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            std::vector<BYTE> twelve = good;
            twelve[i + 4] = 12;
            EXPECT_EQ(0, Decode(decoder, twelve, &p));
            std::vector<BYTE> four = good;
            four[i + 9] = 4;
            EXPECT_EQ(0, Decode(decoder, four, &p));
            break;
        }
    }

    // Random damage anywhere: each call returns, the good picture decodes after.
    srand(1234);
    // The fixed seed repeats the same damage on each run with the same C library. Odd rounds
    // damage the progressive file and even rounds the odd-sized one, and the decoder is picked by
    // the same parity to suit the picture's size.
    for (int round = 0; round < 400; ++round) {
        const std::vector<BYTE>& source = round % 2 ? prog : good;
        std::vector<BYTE> damaged = source;
        int flips = 1 + rand() % 8;
        for (int f = 0; f < flips; ++f)
            damaged[rand() % damaged.size()] = static_cast<BYTE>(rand());
        // Every fifth round also cuts the data to a random length from 0 to one byte less than it
        // had.
        if (round % 5 == 0)
            damaged.resize(rand() % damaged.size());
        // The result is ignored on purpose: a damaged picture may still decode, and what counts is
        // that the call returns.
        Decode(round % 2 ? progressive : decoder, damaged, &p);
    }
    // After all the damage the same decoder must still produce a correct picture, so no failed
    // call may leave lasting state.
    ASSERT_NE(0, Decode(decoder, good, &p));
    ExpectPatches(p, 350, 289, false, "after damage");
    EXPECT_EQ(0u, decoder->Release());
    EXPECT_EQ(0u, progressive->Release());
}

}  // namespace
