/*
 * Checks the frame helpers against exact bytes, plane offsets and reference counts: building
 * frames, reading text, cutting a channel's part out of a sound packet, gating on key frames, and
 * scaling, copying, overlaying and deinterlacing pictures. Tests built on the fixture draw frames
 * from its allocator, and a holder gives back each owned reference before teardown counts what is
 * still out. Packets with hostile contents are laid over guarded memory, so a read past the end
 * faults at once instead of passing unnoticed. The last two tests use plane frames that need no
 * allocator. Some helpers return their input with one more reference instead of a new frame, so
 * those results are released as well.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../ipp/ipp_test_util.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/frames/frame_gate.h"
#include "runtime/frames/frame_stack.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/imaging/picture_convert.h"
#include "test_frames.h"

namespace {

class FrameUtilsTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so the holders declared there have already released
    // their frames. A reference left over by a test shows up here as a nonzero count.
    void TearDown() override {
        EXPECT_EQ(0, allocator.GetInUseCount()) << "every frame handed out was released";
    }
    // A fresh fixture object is built for each test, so the count starts anew and a leak is
    // reported by the test that caused it.
    CFrameAllocator allocator;
};

// Releases a frame at scope end.
struct FrameHolder {
    // Takes over the caller's reference without adding one. A holder must not be copied, because
    // both copies would then release the same reference.
    explicit FrameHolder(IFrame* f) : frame(f) {}
    ~FrameHolder() {
        // Creation may have failed, and a failed ASSERT leaves the test early, so a null frame has
        // to be accepted here.
        if (frame)
            frame->Release();
    }
    IFrame* operator->() const { return frame; }
    IFrame* frame;
};

}  // namespace

TEST_F(FrameUtilsTest, CreateFrameSetsTheDescriptionAndCopies) {
    const char bytes[] = "payload";
    // Size 8 is the seven letters plus the terminator. The time needs more than 32 bits, so a
    // value narrowed on the way would not compare equal. The last four arguments land in value A,
    // flags, value C and value B, in that order.
    FrameHolder f(CreateFrame(&allocator, 7, 0x123456789LL, 16, FRAME_TYPE_SOUND, 3, 4, bytes, 8, 11, 0x81, 16000, 320));
    ASSERT_NE(nullptr, f.frame);
    IFrameMeta* m = f->GetMeta();
    EXPECT_EQ(7, m->GetChannel());
    EXPECT_EQ(0x123456789LL, m->GetTime());
    EXPECT_EQ(16, m->GetCodec());
    EXPECT_EQ(FRAME_TYPE_SOUND, m->GetType());
    EXPECT_EQ(3, m->GetWidth());
    EXPECT_EQ(4, m->GetHeight());
    EXPECT_EQ(11, m->GetValueA());
    EXPECT_EQ(0x81, m->GetFlags());
    EXPECT_EQ(16000, m->GetValueC());
    EXPECT_EQ(320, m->GetValueB());
    EXPECT_EQ(8, f->GetSize());
    EXPECT_EQ(0, memcmp(bytes, f->GetData(), 8));
    EXPECT_EQ(0, f->GetRaw()->GetPitch(0)) << "no plane table";
    // A null allocator and a negative size both give null. The results need no holder, since there
    // is nothing to release when the expectation is met.
    EXPECT_EQ(nullptr, CreateFrame(nullptr, 0, 0, 0, 1, 0, 0, bytes, 8, 0, 0, 0, 0));
    EXPECT_EQ(nullptr, CreateFrame(&allocator, 0, 0, 0, 1, 0, 0, bytes, -1, 0, 0, 0, 0));
    // A null source with a positive size is allowed: the frame is still created with 10 bytes, and
    // the last of them is checked.
    FrameHolder empty(CreateFrame(&allocator, 0, 0, 0, 2, 0, 0, nullptr, 10, 0, 0, 0, 0));
    ASSERT_NE(nullptr, empty.frame);
    EXPECT_EQ(0, empty->GetData()[9]) << "no source: the cleared bytes stay";
}

TEST_F(FrameUtilsTest, Yuv420FrameLayoutAndBadSizes) {
    FrameHolder f(CreateYuv420Frame(&allocator, 2, 99, 352, 288, 1));
    ASSERT_NE(nullptr, f.frame);
    // 352 * 288 = 101376 luma bytes plus two chroma planes of 176 * 144 = 25344 each make 152064.
    EXPECT_EQ(152064, f->GetSize());
    EXPECT_EQ(FRAME_TYPE_PICTURE, f->GetMeta()->GetType());
    EXPECT_EQ(352, f->GetMeta()->GetWidth());
    EXPECT_EQ(288, f->GetMeta()->GetHeight());
    EXPECT_EQ(2, f->GetMeta()->GetChannel());
    EXPECT_EQ(99, f->GetMeta()->GetTime());
    EXPECT_EQ(1, f->GetMeta()->GetValueA());
    // Offsets count from the start of the data: the second chroma plane follows the first, at
    // 101376 + 25344 = 126720.
    const int planes[3] = {0, 101376, 101376 + 25344}, pitches[3] = {352, 176, 176};
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(planes[i], f->GetRaw()->GetPlane(i));
        EXPECT_EQ(pitches[i], f->GetRaw()->GetPitch(i));
    }
    // The first two pairs are negative. The other two are positive but too large: 50000 * 50000 =
    // 2500000000 is beyond the largest int, 2147483647, so a size computed in plain int would
    // overflow.
    struct Case {
        int w, h;
    } bad[] = {{-2, 10}, {10, -2}, {50000, 50000}, {0x7fffffff, 2}};
    for (const Case& c : bad)
        EXPECT_EQ(nullptr, CreateYuv420Frame(&allocator, 0, 0, c.w, c.h, 0)) << c.w << "x" << c.h;
    EXPECT_EQ(nullptr, CreateYuv420Frame(nullptr, 0, 0, 4, 4, 0));
}

TEST_F(FrameUtilsTest, PcmFrame) {
    FrameHolder f(CreatePcmFrame(&allocator, 3, 5, 16000, 320));
    ASSERT_NE(nullptr, f.frame);
    // Samples are 16 bits wide, so 320 of them take 640 bytes. The sample rate has no influence on
    // the size.
    EXPECT_EQ(640, f->GetSize());
    EXPECT_EQ(FRAME_TYPE_PCM, f->GetMeta()->GetType());
    EXPECT_EQ(16000, f->GetMeta()->GetValueC());
    EXPECT_EQ(320, f->GetMeta()->GetValueB());
    EXPECT_EQ(0, f->GetMeta()->GetCodec());
    EXPECT_EQ(nullptr, CreatePcmFrame(&allocator, 0, 0, 16000, -1));
}

TEST_F(FrameUtilsTest, TextFrames) {
    // Longer than a text frame can hold, with a distinct first letter so that a shifted start
    // would be noticed.
    std::string longText(150, 'x');
    longText[0] = 'A';
    FrameHolder code0(CreateTextFrame(&allocator, 1, 2, longText.c_str(), 0, 9));
    FrameHolder code7(CreateTextFrame(&allocator, 1, 2, "hello", 7, 9));
    ASSERT_NE(nullptr, code0.frame);
    ASSERT_NE(nullptr, code7.frame);
    // The code picks the frame type: 0 gives the independent type, while 7 gives the text type.
    EXPECT_EQ(FRAME_TYPE_INDEPENDENT, code0->GetMeta()->GetType());
    EXPECT_EQ(FRAME_TYPE_TEXT, code7->GetMeta()->GetType());
    // The size is fixed whatever the text length: 4 bytes in front, with the code in the first,
    // then a field of 100 bytes for up to 99 characters and the terminator.
    EXPECT_EQ(104, code7->GetSize());
    EXPECT_EQ(7, code7->GetData()[0]);
    EXPECT_EQ(9, code7->GetMeta()->GetValueA());
    char text[256];
    ASSERT_TRUE(GetTextFrameText(code0.frame, text));
    EXPECT_EQ(longText.substr(0, 99), std::string(text)) << "cut to 99 characters";
    WCHAR wide[255];
    ASSERT_TRUE(GetTextFrameTextW(code7.frame, wide));
    EXPECT_STREQ(L"hello", wide);

    // Malformed text frames are refused with an empty text.
    BYTE bytes[105] = {};
    // The text starts after the 4 leading bytes. The rest of the array is zero, so the field is
    // terminated for now.
    memcpy(bytes + 4, "abc", 3);
    // One byte more than the exact size of 104, which is enough to be refused.
    CTestFrame tooLong(bytes, 105, FRAME_TYPE_TEXT);
    // Shares its bytes with the good frame, because the test frames do not copy. It becomes
    // unterminated only when the last byte is overwritten below, so the good frame has to be read
    // before that.
    CTestFrame unterminated(bytes, 104, FRAME_TYPE_TEXT);
    CTestFrame wrongType(bytes, 104, FRAME_TYPE_SOUND);
    CTestFrame good(bytes, 104, FRAME_TYPE_TEXT);
    // Filled with a visible letter so that the check for an emptied text cannot pass on leftovers.
    memset(text, 'z', sizeof text);
    EXPECT_FALSE(GetTextFrameText(&tooLong, text));
    EXPECT_EQ(0, text[0]);
    EXPECT_FALSE(GetTextFrameText(&wrongType, text));
    EXPECT_TRUE(GetTextFrameText(&good, text));
    EXPECT_STREQ("abc", text);
    // Sets the last byte of the text field. A zero still follows "abc", yet the frame is refused:
    // the final byte itself must be zero.
    bytes[103] = 'q';
    EXPECT_FALSE(GetTextFrameText(&unterminated, text));
    EXPECT_FALSE(GetTextFrameText(nullptr, text));
    wide[0] = L'z';
    EXPECT_FALSE(GetTextFrameTextW(&unterminated, wide));
    EXPECT_EQ(0, wide[0]);
}

TEST_F(FrameUtilsTest, PictureFromABottomUpBitmap) {
    // The row stride in bytes, which places the second stored row. Bitmap rows are stored bottom
    // first, so that row is the top of the picture.
    const int w = 4, h = 2, stride = GetRgb24Stride(w);
    BYTE bits[stride * h] = {};
    for (int x = 0; x < w; ++x)
        bits[stride + 3 * x + 2] = 255;  // the top row (stored last) red
    FrameHolder f(CreateYuv420FrameFromRgb24(&allocator, w, h, bits));
    ASSERT_NE(nullptr, f.frame);
    EXPECT_EQ(0, f->GetMeta()->GetChannel());
    // Red contributes with weight 77 of 256, rounded: 77 * 255 + 128 = 19763, and shifted right by
    // 8 that is 77. Finding it in the first luma row proves that the rows were flipped.
    EXPECT_EQ((77 * 255 + 128) >> 8, f->GetData()[0]);
    // The first sample of the second row comes from the black bottom row.
    EXPECT_EQ(0, f->GetData()[w]);
}

TEST_F(FrameUtilsTest, PlaneAccess) {
    FrameHolder pic(CreateYuv420Frame(&allocator, 0, 0, 8, 4, 0));
    UINT_PTR table[6];
    // Fills three plane addresses followed by the pitches. For 8 x 4 the luma takes 32 bytes and
    // each chroma plane 4 * 2 = 8, hence the offsets 32 and 40.
    GetFramePlaneTable(table, pic.frame);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pic->GetData()), table[0]);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pic->GetData() + 32), table[1]);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pic->GetData() + 40), table[2]);
    EXPECT_EQ(8u, table[3]);
    EXPECT_EQ(4u, table[4]);
    FrameHolder sound(CreatePcmFrame(&allocator, 0, 0, 8000, 4));
    // Nonzero starting values show that the arrays are cleared even when the call fails.
    BYTE* planes[3] = {reinterpret_cast<BYTE*>(1), reinterpret_cast<BYTE*>(1), reinterpret_cast<BYTE*>(1)};
    int pitches[3] = {5, 5, 5};
    EXPECT_FALSE(GetFramePlanes(sound.frame, planes));
    EXPECT_FALSE(GetFramePitches(sound.frame, pitches));
    EXPECT_EQ(nullptr, planes[1]);
    EXPECT_EQ(0, pitches[2]);
    EXPECT_FALSE(GetFramePlanes(nullptr, planes));
    EXPECT_TRUE(GetFramePitches(pic.frame, pitches));
    EXPECT_EQ(8, pitches[0]);
}

// ---- ExtractSubFrame ----

TEST_F(FrameUtilsTest, SubFrameOfOtherTypesIsTheFrameItself) {
    FrameHolder f(CreateFrame(&allocator, 0, 0, 16, FRAME_TYPE_SOUND, 0, 0, nullptr, 10, 0, 0, 0, 0));
    CFrame* frame = static_cast<CFrame*>(f.frame);
    // Only a sound packet is taken apart. For this plain sound frame the index 3 plays no role,
    // and the same frame comes back.
    IFrame* got = ExtractSubFrame(&allocator, f.frame, 3);
    EXPECT_EQ(f.frame, got);
    // One reference belongs to the holder and one to the returned pointer, so the caller releases
    // the result just as it would a new frame.
    EXPECT_EQ(2, frame->RefCount());
    got->Release();
    EXPECT_EQ(nullptr, ExtractSubFrame(nullptr, f.frame, 0));
    EXPECT_EQ(nullptr, ExtractSubFrame(&allocator, nullptr, 0));
}

namespace {

// Builds a valid packet of 272 + 3 + 44 = 319 bytes with mask 0x28. The part for channel 5 comes
// second, so finding it means adding the size of the part before it: it starts at 272 + 3 = 275.
SoundPacket TwoChannelPacket() {
    SoundPacket p;
    // Rate and sample count are indexed by channel, whereas part sizes and part channels are
    // indexed by the order in which parts were added.
    p.rate[3] = 8000;
    p.samples[3] = 160;
    p.rate[5] = 16000;
    p.samples[5] = 320;
    p.AddPart(3, 3, 0);    // shorter than the prefix: all data, codec 1
    p.AddPart(5, 44, 16);  // prefix with codec 16, then 40 bytes
    return p;
}

}  // namespace

TEST_F(FrameUtilsTest, SubFrameTakesThePartOfTheChannel) {
    std::vector<BYTE> bytes = TwoChannelPacket().Bytes();
    // The frame only points at the vector's bytes, so the vector must outlive it and must not be
    // resized.
    CTestFrame packet(bytes.data(), static_cast<int>(bytes.size()), FRAME_TYPE_SOUND_PACKET);
    packet.GetMeta()->SetTime(12345);
    packet.GetMeta()->SetValueA(1);
    packet.GetMeta()->SetFlags(0x40);

    // Time, value A and flags are taken from the packet, the channel from the index argument, and
    // rate and sample count from the header's entries for that channel.
    FrameHolder five(ExtractSubFrame(&allocator, &packet, 5));
    ASSERT_NE(nullptr, five.frame);
    EXPECT_EQ(40, five->GetSize());
    EXPECT_EQ(16, five->GetMeta()->GetCodec());
    EXPECT_EQ(FRAME_TYPE_SOUND, five->GetMeta()->GetType());
    EXPECT_EQ(5, five->GetMeta()->GetChannel());
    EXPECT_EQ(12345, five->GetMeta()->GetTime());
    EXPECT_EQ(1, five->GetMeta()->GetValueA());
    EXPECT_EQ(0x40, five->GetMeta()->GetFlags());
    EXPECT_EQ(16000, five->GetMeta()->GetValueC());
    EXPECT_EQ(320, five->GetMeta()->GetValueB());
    EXPECT_EQ(0, five->GetMeta()->GetWidth());
    // Part bytes count up from channel * 16, so the byte at offset 4 is 5 * 16 + 4 = 84.
    EXPECT_EQ(5 * 16 + 4, five->GetData()[0]) << "data after the 4-byte prefix";
    EXPECT_EQ(1, static_cast<CFrame*>(five.frame)->RefCount());

    FrameHolder three(ExtractSubFrame(&allocator, &packet, 3));
    ASSERT_NE(nullptr, three.frame);
    EXPECT_EQ(3, three->GetSize());
    // A part of 3 bytes has no room for the prefix. Its third byte is therefore data and not a
    // codec, and codec 1 is assumed.
    EXPECT_EQ(1, three->GetMeta()->GetCodec());
    EXPECT_EQ(3 * 16, three->GetData()[0]);
    EXPECT_EQ(1, packet.Refs()) << "the packet's count is untouched";
}

TEST_F(FrameUtilsTest, SubFrameRefusesWhatThePacketDoesNotHold) {
    // Each case spoils one valid packet in its own way. The index cases set all mask bits, so the
    // mask test alone cannot be what rejects 32, -1 or 1000. Size 45 is one more than the 44 bytes
    // left for the second part, and 60000 moves the start of that part far beyond the packet's 319
    // bytes.
    struct Case {
        const char* what;
        void (*change)(SoundPacket&);
        int index;
    } cases[] = {
        {"mask bit clear", [](SoundPacket& p) { p.mask &= ~(1u << 5); }, 5},
        {"part count 0", [](SoundPacket& p) { p.count = 0; }, 5},
        {"part count 33", [](SoundPacket& p) { p.count = 33; }, 5},
        {"index 32", [](SoundPacket& p) { p.mask = 0xffffffff; }, 32},
        {"index -1", [](SoundPacket& p) { p.mask = 0xffffffff; }, -1},
        {"index 1000", [](SoundPacket& p) { p.mask = 0xffffffff; }, 1000},
        {"no sample rate", [](SoundPacket& p) { p.rate[5] = 0; }, 5},
        {"no samples", [](SoundPacket& p) { p.samples[5] = 0; }, 5},
        {"no part for the channel", [](SoundPacket& p) { p.mask |= 1u << 9; }, 9},
        {"part larger than what remains", [](SoundPacket& p) { p.partSize[1] = 45; }, 5},
        {"earlier part runs past the end", [](SoundPacket& p) { p.partSize[0] = 60000; }, 5},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case so that changes do not add up. The change must come before the
        // header is serialized.
        SoundPacket p = TwoChannelPacket();
        c.change(p);
        std::vector<BYTE> bytes = p.Bytes();
        // Sized exactly to the packet, so reading beyond it does not land in spare bytes.
        GuardedBuffer buf(bytes.size());
        memcpy(buf.data(), bytes.data(), bytes.size());
        CTestFrame packet(buf.data(), static_cast<int>(bytes.size()), FRAME_TYPE_SOUND_PACKET);
        IFrame* got = ExtractSubFrame(&allocator, &packet, c.index);
        EXPECT_EQ(nullptr, got) << c.what;
        // An unexpected frame is still released, which keeps the failure from also being reported
        // as a leak.
        if (got)
            got->Release();
    }
    // A header that does not fit.
    std::vector<BYTE> bytes = TwoChannelPacket().Bytes();
    // The largest size, 271, is one byte short of the header.
    for (int size : {0, 1, 100, 271}) {
        // The buffer gets at least one byte. For size 0 the frame is given a null pointer instead,
        // so the size has to be checked before the data is touched.
        GuardedBuffer buf(size ? size : 1);
        memcpy(buf.data(), bytes.data(), size);
        CTestFrame packet(size ? buf.data() : nullptr, size, FRAME_TYPE_SOUND_PACKET);
        EXPECT_EQ(nullptr, ExtractSubFrame(&allocator, &packet, 5)) << "size " << size;
    }
}

TEST_F(FrameUtilsTest, SubFrameNeverReadsOutsideTruncatedOrScrambledPackets) {
    std::vector<BYTE> whole = TwoChannelPacket().Bytes();
    // Every truncation: the packet ends at a guard page.
    for (size_t size = 272; size <= whole.size(); ++size) {
        GuardedBuffer buf(size);
        memcpy(buf.data(), whole.data(), size);
        CTestFrame packet(buf.data(), static_cast<int>(size), FRAME_TYPE_SOUND_PACKET);
        IFrame* got = ExtractSubFrame(&allocator, &packet, 5);
        // The wanted part is the last one and ends exactly at byte 319, so losing a single byte
        // must already make the result null.
        EXPECT_EQ(size == whole.size(), got != nullptr) << "size " << size;
        if (got)
            got->Release();
    }
    // Scrambled headers: counts, sizes and channels from a seeded generator.
    std::mt19937 rng(65);
    // The fixed seed makes a failing trial number reproducible. No particular result is expected:
    // null is fine, and a returned frame only has to be plausible. The main check is that no read
    // goes outside the buffer.
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<BYTE> bytes = whole;
        // One to eight changes, which may hit the same byte twice. Offsets run from 8 to 271,
        // leaving out the first 8 bytes, which carry no header field.
        int changes = 1 + rng() % 8;
        for (int k = 0; k < changes; ++k)
            bytes[8 + rng() % (272 - 8)] = static_cast<BYTE>(rng());
        // Gives 272 to 319: the header stays complete while the parts may be cut anywhere.
        size_t size = 272 + rng() % (bytes.size() - 271);
        GuardedBuffer buf(size);
        memcpy(buf.data(), bytes.data(), size);
        CTestFrame packet(buf.data(), static_cast<int>(size), FRAME_TYPE_SOUND_PACKET);
        // Gives -1 to 32, so both values just outside the valid range occur too. The cast comes
        // before the subtraction because the generator's values are unsigned.
        int index = static_cast<int>(rng() % 34) - 1;
        IFrame* got = ExtractSubFrame(&allocator, &packet, index);
        if (got) {
            // The data can be no longer than what follows the header.
            EXPECT_LE(got->GetSize(), static_cast<int>(size) - 272) << "trial " << trial;
            EXPECT_EQ(FRAME_TYPE_SOUND, got->GetMeta()->GetType());
            got->Release();
        }
    }
}

// ---- the key-frame gate ----

TEST_F(FrameUtilsTest, GateSequence) {
    // The rows form one sequence, since the gate keeps its state from row to row. Dependent video
    // passes only while the gate is open and leaves it unchanged. A key frame, sound or a sound
    // packet passes and opens it; independent, picture, PCM and text frames pass but close it.
    // Inserting or moving a row changes what later rows must expect.
    struct Step {
        int type;
        bool passes;
        bool openAfter;
    } steps[] = {
        {FRAME_TYPE_VIDEO_DEPENDENT, false, false},  {FRAME_TYPE_VIDEO_KEY, true, true},
        {FRAME_TYPE_VIDEO_DEPENDENT, true, true},    {FRAME_TYPE_VIDEO_DEPENDENT2, true, true},
        {FRAME_TYPE_INDEPENDENT, true, false},       {FRAME_TYPE_VIDEO_DEPENDENT, false, false},
        {FRAME_TYPE_SOUND, true, true},              {FRAME_TYPE_VIDEO_DEPENDENT2, true, true},
        {FRAME_TYPE_PICTURE, true, false},           {FRAME_TYPE_SOUND_PACKET, true, true},
        {FRAME_TYPE_PCM, true, false},               {FRAME_TYPE_TEXT, true, false},
        {FRAME_TYPE_VIDEO_DEPENDENT2, false, false},
    };
    CFrameGate gate;
    EXPECT_FALSE(gate.IsOpen());
    int n = 0;
    for (const Step& s : steps) {
        // A new frame for each step, so its reference count starts at 1.
        CTestFrame frame(nullptr, 0, s.type);
        IFrame* got = gate.Filter(&frame);
        EXPECT_EQ(s.passes, got == &frame) << "step " << n << " type " << s.type;
        // A frame that passes carries an added reference for the receiver, while a dropped one
        // keeps its count. The added reference is not released here, which is harmless because
        // this frame type never frees itself.
        EXPECT_EQ(s.passes ? 2 : 1, frame.Refs()) << "step " << n;
        EXPECT_EQ(s.openAfter, gate.IsOpen()) << "step " << n;
        ++n;
    }
    EXPECT_EQ(nullptr, gate.Filter(nullptr));
    CTestFrame key(nullptr, 0, FRAME_TYPE_VIDEO_KEY);
    // Opens the gate first; otherwise the dependent frame would be dropped even if closing had no
    // effect.
    gate.Filter(&key);
    gate.Close();
    CTestFrame dependent(nullptr, 0, FRAME_TYPE_VIDEO_DEPENDENT);
    EXPECT_EQ(nullptr, gate.Filter(&dependent)) << "closed by its owner";
}

// ---- picture utilities ----

namespace {

// Fills a picture's planes: luma with f(x, y), chroma with constants.
void Paint(IFrame* frame, BYTE (*luma)(int x, int y), BYTE u, BYTE v) {
    BYTE* p[3];
    int pitch[3];
    GetFramePlanes(frame, p);
    GetFramePitches(frame, pitch);
    int w = frame->GetMeta()->GetWidth(), h = frame->GetMeta()->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[0][y * pitch[0] + x] = luma(x, y);
    // Halving rounds down, so with an odd width or height the last chroma column or row would stay
    // unpainted. The pictures painted here have even sizes.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            p[1][y * pitch[1] + x] = u;
            p[2][y * pitch[2] + x] = v;
        }
}

}  // namespace

TEST_F(FrameUtilsTest, ScaleYuvFrame) {
    FrameHolder cif(CreateYuv420Frame(&allocator, 4, 77, 352, 288, 1));
    Paint(cif.frame, [](int, int) -> BYTE { return 90; }, 20, 30);
    // Both sizes are rounded up to even numbers before they are compared with the source.
    IFrame* same = ScaleYuvFrame(cif.frame, &allocator, 351, 287);
    EXPECT_EQ(cif.frame, same) << "351 x 287 rounds up to the picture's size";
    EXPECT_EQ(2, static_cast<CFrame*>(cif.frame)->RefCount());
    same->Release();

    FrameHolder half(ScaleYuvFrame(cif.frame, &allocator, 175, 144));
    ASSERT_NE(nullptr, half.frame);
    EXPECT_EQ(176, half->GetMeta()->GetWidth());
    EXPECT_EQ(144, half->GetMeta()->GetHeight());
    EXPECT_EQ(4, half->GetMeta()->GetChannel());
    EXPECT_EQ(77, half->GetMeta()->GetTime());
    EXPECT_EQ(1, half->GetMeta()->GetValueA());
    BYTE* p[3];
    GetFramePlanes(half.frame, p);
    EXPECT_EQ(90, p[0][176 * 100 + 50]);
    EXPECT_EQ(20, p[1][88 * 50 + 30]);
    // The last sample of the second chroma plane, which is 88 x 72, so a scaler that stops early
    // would be caught.
    EXPECT_EQ(30, p[2][88 * 71 + 87]);

    EXPECT_EQ(nullptr, ScaleYuvFrame(cif.frame, &allocator, 0, 144)) << "an empty target is no picture";
    EXPECT_EQ(nullptr, ScaleYuvFrame(cif.frame, &allocator, 176, -8));
    FrameHolder flat(CreateYuv420Frame(&allocator, 0, 0, 16, 0, 0));
    EXPECT_EQ(nullptr, ScaleYuvFrame(flat.frame, &allocator, 8, 8)) << "an empty source height";
    FrameHolder pcm(CreatePcmFrame(&allocator, 0, 0, 8000, 8));
    // A frame that is not a picture is passed through with an added reference, not refused, and
    // has to be released.
    IFrame* notPicture = ScaleYuvFrame(pcm.frame, &allocator, 8, 8);
    EXPECT_EQ(pcm.frame, notPicture);
    notPicture->Release();
    EXPECT_EQ(nullptr, ScaleYuvFrame(nullptr, &allocator, 8, 8));
}

TEST_F(FrameUtilsTest, CreateFrameLikeAndCopyFrame) {
    // A picture with padded rows (pitch 112 for width 100).
    CFrameStack stack;
    // The width is padded to a pitch of 112, so the source rows are not contiguous.
    ASSERT_TRUE(stack.SetupYuv420(100, 50));
    stack.GetMeta()->SetChannel(6);
    stack.GetMeta()->SetFlags(0x80);
    stack.GetMeta()->SetCodec(5);
    // Each row has different values, so a copy that ignored the source pitch would not match. The
    // largest value is 99 + 3 * 49 = 246, which still fits in a byte.
    Paint(&stack, [](int x, int y) -> BYTE { return static_cast<BYTE>(x + 3 * y); }, 11, 22);
    FrameHolder copy(CopyFrame(&allocator, &stack));
    ASSERT_NE(nullptr, copy.frame);
    EXPECT_EQ(100, copy->GetRaw()->GetPitch(0)) << "the copy is laid out tight";
    EXPECT_EQ(6, copy->GetMeta()->GetChannel());
    EXPECT_EQ(0x80, copy->GetMeta()->GetFlags());
    EXPECT_EQ(5, copy->GetMeta()->GetCodec());
    BYTE* p[3];
    GetFramePlanes(copy.frame, p);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(static_cast<BYTE>(x + 3 * y), p[0][y * 100 + x]) << x << "," << y;
    // The last sample of the first chroma plane, which is 50 x 25 in the tight copy.
    EXPECT_EQ(11, p[1][50 * 25 - 1]);
    EXPECT_EQ(22, p[2][0]);

    FrameHolder sound(CreateFrame(&allocator, 2, 3, 16, FRAME_TYPE_SOUND, 0, 0, "abcdef", 6, 0, 0, 8000, 3));
    // Takes over the description and the size only; filling in the data is left to the caller.
    FrameHolder like(CreateFrameLike(&allocator, sound.frame));
    ASSERT_NE(nullptr, like.frame);
    EXPECT_EQ(6, like->GetSize());
    EXPECT_EQ(0, like->GetData()[0]) << "bytes are not copied";
    EXPECT_EQ(8000, like->GetMeta()->GetValueC());
    FrameHolder soundCopy(CopyFrame(&allocator, sound.frame));
    EXPECT_EQ(0, memcmp("abcdef", soundCopy->GetData(), 6));
    EXPECT_EQ(nullptr, CopyFrame(nullptr, sound.frame));
    EXPECT_EQ(nullptr, CreateFrameLike(&allocator, nullptr));
}

TEST_F(FrameUtilsTest, OverlayCopiesNonBlackLumaAndAllChroma) {
    FrameHolder caption(CreateYuv420Frame(&allocator, 0, 0, 4, 2, 0));
    // Luma alternates between 0 and 200 along each row, giving black and visible samples side by
    // side.
    Paint(caption.frame, [](int x, int) -> BYTE { return x % 2 ? 200 : 0; }, 128, 128);
    FrameHolder video(CreateYuv420Frame(&allocator, 0, 0, 6, 4, 0));
    Paint(video.frame, [](int, int) -> BYTE { return 50; }, 10, 20);
    OverlayYuvFrame(caption.frame, video.frame);
    BYTE* p[3];
    GetFramePlanes(video.frame, p);
    // Black caption samples let the video's 50 show through, and columns 4 and 5 lie beyond the
    // caption. Rows 2 and 3 lie below it and stay at 50.
    const BYTE row[6] = {50, 200, 50, 200, 50, 50};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(y < 2 ? row[x] : 50, p[0][y * 6 + x]) << x << "," << y;
    // Chroma has no such exception: the caption's 2 x 1 chroma samples replace the video's,
    // including those under black luma.
    EXPECT_EQ(128, p[1][0]);
    EXPECT_EQ(128, p[1][1]);
    EXPECT_EQ(10, p[1][2]) << "outside the caption's chroma";
    // The video's chroma pitch is 3, so index 3 is the first sample of the second row, below the
    // caption's single chroma row.
    EXPECT_EQ(20, p[2][3]);
    FrameHolder pcm(CreatePcmFrame(&allocator, 0, 0, 8000, 8));
    OverlayYuvFrame(pcm.frame, video.frame);  // nothing happens
    EXPECT_EQ(200, p[0][1]);
}

TEST_F(FrameUtilsTest, SilentSoundFrames) {
    // The quiet buffer holds a single sample of -1, the smallest deviation from silence, so the
    // check must be for exact zeros and not for a threshold.
    int16_t zeros[8] = {}, quiet[8] = {0, 0, 0, 0, 0, -1, 0, 0};
    // A sample count of 0 makes a sound frame silent whatever its bytes are, and so does an empty
    // encoded frame that claims 160 samples. A picture is never silent here, even when its bytes
    // are zero.
    struct Case {
        int type;
        const void* data;
        int size;
        int samples;
        BOOL silent;
    } cases[] = {
        {FRAME_TYPE_PCM, zeros, 16, 8, TRUE},   {FRAME_TYPE_PCM, quiet, 16, 8, FALSE},
        {FRAME_TYPE_PCM, quiet, 16, 0, TRUE},   {FRAME_TYPE_SOUND, quiet, 16, 0, TRUE},
        {FRAME_TYPE_SOUND, nullptr, 0, 160, TRUE}, {FRAME_TYPE_SOUND, quiet, 16, 160, FALSE},
        {FRAME_TYPE_PICTURE, zeros, 16, 0, FALSE},
    };
    for (const Case& c : cases) {
        FrameHolder f(CreateFrame(&allocator, 0, 0, 0, c.type, 0, 0, c.data, c.size, 0, 0, 8000, c.samples));
        EXPECT_EQ(c.silent, IsSilentSoundFrame(f.frame)) << "type " << c.type << " size " << c.size << " samples "
                                                         << c.samples;
    }
    EXPECT_FALSE(IsSilentSoundFrame(nullptr));
}

TEST_F(FrameUtilsTest, DeinterlaceFrame) {
    FrameHolder interlaced(CreateYuv420Frame(&allocator, 3, 4, 4, 4, 0));
    // Rows 1 and 3 (the kept field) 10 and 20; row 2 combs at 90; row 0 is 50.
    Paint(interlaced.frame, [](int, int y) -> BYTE { return BYTE(y == 0 ? 50 : y == 1 ? 10 : y == 2 ? 90 : 20); },
          77, 88);
    // Bit 7 requests the deinterlacing. Bit 0 is set as well to show that the other flag survives.
    interlaced->GetMeta()->SetFlags(0x81);
    FrameHolder out(DeinterlaceFrame(&allocator, interlaced.frame));
    ASSERT_NE(nullptr, out.frame);
    ASSERT_NE(interlaced.frame, out.frame);
    EXPECT_EQ(0x01, out->GetMeta()->GetFlags()) << "bit 7 cleared";
    EXPECT_EQ(3, out->GetMeta()->GetChannel());
    BYTE* p[3];
    GetFramePlanes(out.frame, p);
    // The combed 90 in row 2 turns into 20. A plain average of its neighbours 10 and 20 would give
    // 15, so this value also pins down the method used.
    const BYTE rows[4] = {50, 10, 20, 20};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(rows[y], p[0][y * 4 + 1]) << "row " << y << " (row 0 is a border row, copied)";
    EXPECT_EQ(77, p[1][3]);
    EXPECT_EQ(88, p[2][0]);

    interlaced->GetMeta()->SetFlags(0x01);
    // Without bit 7 there is nothing to do, and the source comes back with an added reference.
    IFrame* same = DeinterlaceFrame(&allocator, interlaced.frame);
    EXPECT_EQ(interlaced.frame, same);
    same->Release();
    interlaced->GetMeta()->SetFlags(0x80);
    same = DeinterlaceFrame(nullptr, interlaced.frame);
    EXPECT_EQ(interlaced.frame, same) << "no allocator: the source";
    same->Release();
    EXPECT_EQ(nullptr, DeinterlaceFrame(&allocator, nullptr));
}

// ---- the plane frames ----

TEST(FrameStack, SetupYuv420LayoutAndReuse) {
    CFrameStack* stack = nullptr;
    // The pointer holds one reference from here on, which the last line of the test gives up.
    AttachNewObject(stack, new CFrameStack);
    ASSERT_TRUE(stack->SetupYuv420(100, 50));
    // The pitch is 112 for a width of 100, so luma takes 112 * 50 = 5600 bytes and each chroma
    // plane 56 * 25 = 1400, together 8400.
    EXPECT_EQ(8400, stack->GetSize());
    EXPECT_EQ(100, stack->GetMeta()->GetWidth()) << "the true width";
    EXPECT_EQ(FRAME_TYPE_PICTURE, stack->GetMeta()->GetType());
    const int planes[3] = {0, 5600, 7000}, pitches[3] = {112, 56, 56};
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(planes[i], stack->GetRaw()->GetPlane(i));
        EXPECT_EQ(pitches[i], stack->GetRaw()->GetPitch(i));
    }
    BYTE* block = stack->GetData();
    // Needs far less than the 8400 bytes already held, so pointers into the block remain valid.
    // The capacity keeps its old value.
    ASSERT_TRUE(stack->SetupYuv420(64, 32));
    EXPECT_EQ(block, stack->GetData()) << "a smaller picture keeps the block";
    EXPECT_EQ(8400, stack->GetCapacity());
    EXPECT_FALSE(stack->SetupYuv420(-4, 10));
    // Positive, but the product is far beyond the range of an int, so the setup has to fail.
    EXPECT_FALSE(stack->SetupYuv420(0x7ffffff0, 1000));
    IFrame* asFrame = nullptr;
    // A successful query adds a reference, which is why the release below returns 1 and not 0.
    EXPECT_EQ(S_OK, stack->QueryInterface(IID_IFrame, reinterpret_cast<void**>(&asFrame)));
    EXPECT_EQ(static_cast<IFrame*>(stack), asFrame);
    EXPECT_EQ(1u, asFrame->Release());
    EXPECT_EQ(0u, stack->Release()) << "the last reference frees it";
}

TEST(FrameStack, RefDescribesForeignPlanes) {
    // Eight luma rows of 24 bytes and twice four chroma rows of 12 bytes, 288 in all. The contents
    // are left unset because only addresses are compared.
    BYTE pixels[24 * 8 + 12 * 4 * 2];
    // The pitch of 24 exceeds the width of 16, as with a picture inside a wider buffer. The planes
    // arrive as pointers but are stored as offsets from the luma pointer: 24 * 8 = 192 and 192 +
    // 48 = 240.
    CFrameStackRef ref(16, 8, pixels, 24, pixels + 24 * 8, 12, pixels + 24 * 8 + 12 * 4, 12);
    EXPECT_EQ(pixels, ref.GetData());
    EXPECT_EQ(0, ref.GetRaw()->GetPlane(0));
    EXPECT_EQ(192, ref.GetRaw()->GetPlane(1));
    EXPECT_EQ(240, ref.GetRaw()->GetPlane(2));
    EXPECT_EQ(12, ref.GetRaw()->GetPitch(2));
    EXPECT_EQ(FRAME_TYPE_PICTURE, ref.GetMeta()->GetType());
    EXPECT_EQ(16, ref.GetMeta()->GetWidth());
    // The size is reported as 0, so code handling such a frame has to go by its dimensions and
    // pitches.
    EXPECT_EQ(0, ref.GetSize());
    BYTE* planes[3];
    ASSERT_TRUE(GetFramePlanes(&ref, planes));
    EXPECT_EQ(pixels + 240, planes[2]);
    EXPECT_EQ(1u, ref.AddRef());
    EXPECT_EQ(0u, ref.Release()) << "not freed: it lives on the stack";
}
