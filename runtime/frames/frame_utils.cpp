/*
 * Creates, reads, copies and transforms frames taken from an allocator. CreateFrame fills in the
 * description and payload, and the picture, PCM, text and sound-part makers all go through it.
 * Pictures also get a plane layout, which GetFramePlaneTable turns back into pointers and pitches;
 * scaling, copying, overlaying and deinterlacing work from those, so source and target may have
 * different pitches. A returned frame carries a reference the caller must release, even when it is
 * the input frame itself.
 */
#include "runtime/frames/frame_utils.h"

#include <string.h>

#include "ipp/ipp_plane.h"
#include "ipp/ipp_signal.h"
#include "runtime/imaging/image_scaler.h"
#include "runtime/imaging/imaging.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/picture_convert.h"

namespace {

inline unsigned ReadU16(const BYTE* p) {
    return p[0] | (p[1] << 8);
}

// The top byte is widened to DWORD first, because shifting a value of 128 or more left by 24 would
// overflow int.
inline DWORD ReadU32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

inline bool IsPicture(IFrame* frame) {
    return frame && frame->GetMeta()->GetType() == FRAME_TYPE_PICTURE;
}

// Bytes of a w x h 4:2:0 picture, or -1 for negative or overflowing sizes.
int Yuv420Bytes(int width, int height) {
    if (width < 0 || height < 0)
        return -1;
    long long bytes = static_cast<long long>(width) * height * 3 / 2;
    return bytes > 0x7fffffffLL ? -1 : static_cast<int>(bytes);
}

}  // namespace

// Mind the parameter order: valueC comes before valueB. For sound, valueC carries the sample rate
// and valueB the number of samples.
IFrame* CreateFrame(IFrameAllocator* allocator, int channel, LONGLONG time, int codec, int type, int width,
                    int height, const void* data, int size, int valueA, BYTE flags, int valueC, int valueB) {
    if (!allocator || size < 0)
        return nullptr;
    IFrame* frame = allocator->AllocFrame(size);
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    meta->SetWidth(width);
    meta->SetHeight(height);
    meta->SetTime(time);
    meta->SetChannel(channel);
    meta->SetCodec(codec);
    meta->SetType(type);
    meta->SetValueA(valueA);
    meta->SetFlags(flags);
    meta->SetValueC(valueC);
    meta->SetValueB(valueB);
    // With NULL data nothing is written here, and the caller fills the bytes afterwards, as the
    // picture makers do.
    if (frame->GetData() && data)
        CopyBytesChecked(frame->GetData(), data, size);
    return frame;
}

IFrame* CreateYuv420Frame(IFrameAllocator* allocator, int channel, LONGLONG time, int width, int height,
                          int valueA) {
    int bytes = Yuv420Bytes(width, height);
    if (bytes < 0)
        return nullptr;
    IFrame* frame = CreateFrame(allocator, channel, time, FRAME_CODEC_NONE, FRAME_TYPE_PICTURE, width, height,
                                nullptr, bytes, valueA, 0, 0, 0);
    if (!frame)
        return nullptr;
    // Rows are packed without padding. For 640 x 480 the planes start at 0, 307200 and 384000 with
    // pitches 640, 320 and 320, and fill exactly 460800 bytes. For odd sizes the chroma dimensions
    // round down.
    IFrameRaw* raw = frame->GetRaw();
    raw->SetPitch(0, width);
    raw->SetPitch(1, width / 2);
    raw->SetPitch(2, width / 2);
    raw->SetPlane(0, 0);
    raw->SetPlane(1, width * height);
    raw->SetPlane(2, width * height + (width / 2) * (height / 2));
    return frame;
}

IFrame* CreatePcmFrame(IFrameAllocator* allocator, int channel, LONGLONG time, int sampleRate, int samples) {
    // A sample takes two bytes, and 0x3fffffff is the largest count whose doubled value still fits
    // an int.
    if (samples < 0 || samples > 0x3fffffff)
        return nullptr;
    return CreateFrame(allocator, channel, time, FRAME_CODEC_NONE, FRAME_TYPE_PCM, 0, 0, nullptr, samples * 2, 0,
                       0, sampleRate, samples);
}

IFrame* CreateYuv420FrameFromRgb24(IFrameAllocator* allocator, int width, int height, const BYTE* bits) {
    IFrame* frame = CreateYuv420Frame(allocator, 0, 0, width, height, 0);
    if (frame)
        Rgb24DibToYuv420Frame(width, height, bits, frame->GetData());
    return frame;
}

IFrame* CreateTextFrame(IFrameAllocator* allocator, int channel, LONGLONG time, const char* text, int code,
                        int valueA) {
    // The code goes into bytes 0 to 3, lowest byte first, and the text starts at byte 4. Because
    // the array is zeroed, text shorter than its space is already terminated and no stack bytes
    // leak into the frame.
    BYTE payload[kTextFramePayload] = {};
    payload[0] = static_cast<BYTE>(code);
    payload[1] = static_cast<BYTE>(code >> 8);
    payload[2] = static_cast<BYTE>(code >> 16);
    payload[3] = static_cast<BYTE>(code >> 24);
    if (text) {
        size_t n = strnlen(text, kTextFrameMaxChars);
        memcpy(payload + 4, text, n);
    }
    // Code 0 makes an independent frame and any other code a text frame; GetTextFrameText accepts
    // both.
    return CreateFrame(allocator, channel, time, FRAME_CODEC_NONE, code ? FRAME_TYPE_TEXT : FRAME_TYPE_INDEPENDENT,
                       0, 0, payload, kTextFramePayload, valueA, 0, 0, 0);
}

// The packet comes from a server: every count, size and index is checked
// against what the frame holds before it is used, and positions are kept in
// 64 bits so that no sum of part sizes can wrap.
IFrame* ExtractSubFrame(IFrameAllocator* allocator, IFrame* frame, int index) {
    if (!allocator || !frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    // Anything but a sound packet is passed through whole, whatever the index.
    if (meta->GetType() != FRAME_TYPE_SOUND_PACKET) {
        frame->AddRef();
        return frame;
    }
    const BYTE* data = frame->GetData();
    const long long size = frame->GetSize();
    if (!data || size < kSoundPacketHeader)
        return nullptr;
    if (index < 0 || index >= kSoundPacketChannels)
        return nullptr;
    const DWORD mask = ReadU32(data + 8);
    const unsigned count = ReadU16(data + 12);
    // The mask has one bit per channel: 0x5 means that channels 0 and 2 are present.
    if (!((mask >> index) & 1) || count < 1 || count > kSoundPacketChannels)
        return nullptr;
    // The four tables lie 64 bytes apart, 32 two-byte entries each. Rate and sample count are
    // indexed by channel (for channel 3 at bytes 20 and 84), but the size and channel tables in
    // the loop are indexed by part.
    const int valueC = static_cast<int>(ReadU16(data + 14 + 2 * index));  // sample rate, Hz
    const int valueB = static_cast<int>(ReadU16(data + 78 + 2 * index));  // samples
    long long remaining = size - kSoundPacketHeader;
    long long position = kSoundPacketHeader;
    // -1 means not found, since 0 is a valid size for an empty part.
    long long partSize = -1;
    // The parts follow the header back to back, so the start of one is the sum of the sizes before
    // it: after a part of 100 bytes the next starts at header + 100. Once the sizes exceed the
    // packet, remaining is negative and no later part can match.
    for (unsigned i = 0; i < count; ++i) {
        long long bytes = ReadU16(data + 142 + 2 * i);
        unsigned channel = ReadU16(data + 206 + 2 * i);
        if (channel == static_cast<unsigned>(index) && valueC != 0 && valueB != 0 && remaining >= bytes) {
            partSize = bytes;
            break;
        }
        remaining -= bytes;
        position += bytes;
    }
    if (partSize < 0)
        return nullptr;
    const BYTE* part = data + position;
    // A part under 4 bytes has no prefix and is passed on whole as codec 1. A 100-byte part gives
    // its codec from byte 2 and 96 bytes of sound.
    int codec = 1;
    if (partSize >= 4) {
        codec = part[2];  // prefix: bytes 0, 1 and 3 are not used
        part += 4;
        partSize -= 4;
    }
    IFrame* result = nullptr;
    AttachInterface(result, CreateFrame(allocator, index, meta->GetTime(), codec, FRAME_TYPE_SOUND, 0, 0, part,
                                        static_cast<int>(partSize), meta->GetValueA(), meta->GetFlags(), valueC,
                                        valueB));
    return result;
}

BOOL GetTextFrameText(IFrame* frame, char out[256]) {
    // Cleared first so that every failure leaves the caller an empty string.
    out[0] = 0;
    if (!frame || !frame->GetData())
        return FALSE;
    int type = frame->GetMeta()->GetType();
    if ((type != FRAME_TYPE_INDEPENDENT && type != FRAME_TYPE_TEXT) || frame->GetSize() != kTextFramePayload)
        return FALSE;
    const BYTE* data = frame->GetData();
    if (data[kTextFramePayload - 1] != 0)
        return FALSE;
    // Byte 103 is 0, so the text ends inside the payload (at most 99 characters).
    const char* text = reinterpret_cast<const char*>(data + 4);
    size_t n = strnlen(text, 254);
    memcpy(out, text, n);
    out[n] = 0;
    return TRUE;
}

BOOL GetTextFrameTextW(IFrame* frame, WCHAR out[255]) {
    out[0] = 0;
    char text[256];
    if (!GetTextFrameText(frame, text))
        return FALSE;
    // Length -1 converts the terminator too. A failed conversion may leave partial output, so the
    // text is emptied, yet the result stays TRUE because the frame did hold text.
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, 255))
        out[0] = 0;
    return TRUE;
}

// Entries 0 to 2 are plane addresses and 3 to 5 the pitches. All six stay 0 for a missing frame, a
// frame without data or one that is not a picture, and the two wrappers below report that as
// FALSE.
UINT_PTR* GetFramePlaneTable(UINT_PTR out[6], IFrame* frame) {
    for (int i = 0; i < 6; ++i)
        out[i] = 0;
    if (!frame || !frame->GetData() || !IsPicture(frame))
        return out;
    IFrameRaw* raw = frame->GetRaw();
    for (UINT i = 0; i < 3; ++i) {
        out[i] = reinterpret_cast<UINT_PTR>(frame->GetData() + raw->GetPlane(i));
        out[3 + i] = static_cast<UINT_PTR>(raw->GetPitch(i));
    }
    return out;
}

BOOL GetFramePlanes(IFrame* frame, BYTE* planes[3]) {
    UINT_PTR table[6];
    GetFramePlaneTable(table, frame);
    for (int i = 0; i < 3; ++i)
        planes[i] = reinterpret_cast<BYTE*>(table[i]);
    return table[0] != 0;
}

BOOL GetFramePitches(IFrame* frame, int pitches[3]) {
    UINT_PTR table[6];
    GetFramePlaneTable(table, frame);
    for (int i = 0; i < 3; ++i)
        pitches[i] = static_cast<int>(table[3 + i]);
    return table[0] != 0;
}

IFrame* ScaleYuvFrame(IFrame* frame, IFrameAllocator* allocator, int width, int height) {
    // Rounds up to even sizes, 641 to 642 while 640 stays, so that the half-size chroma planes
    // cover the whole picture.
    width = (width + 1) / 2 * 2;
    height = (height + 1) / 2 * 2;
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    // No copy is made here: the caller shares the frame with its other holders and must not assume
    // the result is its own to change.
    if (!IsPicture(frame) || (meta->GetWidth() == width && meta->GetHeight() == height)) {
        frame->AddRef();
        return frame;
    }
    BYTE* srcPlanes[3];
    int srcPitches[3];
    if (!GetFramePlanes(frame, srcPlanes) || !GetFramePitches(frame, srcPitches))
        return nullptr;
    IFrame* scaled = CreateYuv420Frame(allocator, meta->GetChannel(), meta->GetTime(), width, height,
                                       meta->GetValueA());
    if (!scaled)
        return nullptr;
    BYTE* dstPlanes[3];
    int dstPitches[3];
    GetFramePlanes(scaled, dstPlanes);
    GetFramePitches(scaled, dstPitches);
    CImageScaler scaler;
    if (!scaler.ScaleYuv420(meta->GetWidth(), meta->GetHeight(), srcPlanes, srcPitches, width, height, dstPlanes,
                            dstPitches, TRUE)) {
        scaled->Release();  // an empty source or target: no picture
        return nullptr;
    }
    return scaled;
}

IFrame* CreateFrameLike(IFrameAllocator* allocator, IFrame* frame) {
    if (!allocator || !frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    IFrame* like;
    if (IsPicture(frame))
        like = CreateYuv420Frame(allocator, meta->GetChannel(), meta->GetTime(), meta->GetWidth(),
                                 meta->GetHeight(), meta->GetValueA());
    else
        like = allocator->AllocFrame(frame->GetSize());
    // Copies the whole description, including flags that CreateYuv420Frame set to 0. The content
    // is left for the caller to fill.
    if (like)
        like->GetMeta()->CopyFrom(meta);
    return like;
}

IFrame* CopyFrame(IFrameAllocator* allocator, IFrame* frame) {
    IFrame* copy = CreateFrameLike(allocator, frame);
    if (!copy)
        return nullptr;
    // Pictures are copied plane by plane because the new frame is packed while the source may have
    // padded rows, such as a pitch of 112 for width 100. One run of bytes would shift the rows.
    if (IsPicture(frame)) {
        BYTE* src[3];
        BYTE* dst[3];
        int srcPitches[3], dstPitches[3];
        if (GetFramePlanes(frame, src) && GetFramePlanes(copy, dst)) {
            GetFramePitches(frame, srcPitches);
            GetFramePitches(copy, dstPitches);
            IFrameMeta* meta = frame->GetMeta();
            CopyYuv420Planes(meta->GetWidth(), meta->GetHeight(), src[0], srcPitches[0], src[1], srcPitches[1],
                             src[2], srcPitches[2], dst[0], dstPitches[0], dst[1], dstPitches[1], dst[2],
                             dstPitches[2]);
        }
    } else {
        CopyBytesChecked(copy->GetData(), frame->GetData(), frame->GetSize());
    }
    return copy;
}

void OverlayYuvFrame(IFrame* source, IFrame* destination) {
    if (!IsPicture(source) || !IsPicture(destination))
        return;
    BYTE* src[3];
    BYTE* dst[3];
    int srcPitches[3], dstPitches[3];
    if (!GetFramePlanes(source, src) || !GetFramePlanes(destination, dst))
        return;
    GetFramePitches(source, srcPitches);
    GetFramePitches(destination, dstPitches);
    IFrameMeta* s = source->GetMeta();
    IFrameMeta* d = destination->GetMeta();
    // Only the area common to both pictures is touched, aligned at the top left corner.
    int w = s->GetWidth() < d->GetWidth() ? s->GetWidth() : d->GetWidth();
    int h = s->GetHeight() < d->GetHeight() ? s->GetHeight() : d->GetHeight();
    // Luma where the source is not black (0): text drawn on black.
    CopyPlaneMasked(src[0], srcPitches[0], dst[0], dstPitches[0], {w, h}, src[0], srcPitches[0]);
    // Chroma has no mask: across the common area the destination takes the source's colour, even
    // where its own luma stays.
    CopyPlane(src[1], srcPitches[1], dst[1], dstPitches[1], {w / 2, h / 2});
    CopyPlane(src[2], srcPitches[2], dst[2], dstPitches[2], {w / 2, h / 2});
}

BOOL IsSilentSoundFrame(IFrame* frame) {
    if (!frame)
        return FALSE;
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    if (type != FRAME_TYPE_PCM && type != FRAME_TYPE_SOUND)
        return FALSE;
    if (meta->GetValueB() == 0)
        return TRUE;
    // Encoded sound cannot be judged by its bytes, so it counts as silent only when empty.
    if (type == FRAME_TYPE_SOUND)
        return frame->GetSize() == 0;
    int samples = frame->GetSize() / 2;
    if (samples <= 0 || !frame->GetData())
        return TRUE;  // no samples at all
    int largest = 0;
    // A single non-zero sample makes the frame audible. If the scan fails, the frame is reported
    // as not silent.
    if (MaxAbs16(reinterpret_cast<const int16_t*>(frame->GetData()), samples, &largest) != kIppOk)
        return FALSE;
    return largest == 0;
}

IFrame* DeinterlaceFrame(IFrameAllocator* allocator, IFrame* frame) {
    if (!frame)
        return nullptr;
    IFrameMeta* meta = frame->GetMeta();
    if (IsPicture(frame) && (meta->GetFlags() & FRAME_FLAG_INTERLACED)) {
        BYTE* src[3];
        int srcPitches[3];
        // When the planes are missing or no frame can be allocated, control falls through to the
        // end and the caller gets the original, still marked interlaced.
        IFrame* out = GetFramePlanes(frame, src) ? CreateFrameLike(allocator, frame) : nullptr;
        if (out) {
            GetFramePitches(frame, srcPitches);
            // CreateFrameLike copied the interlaced flag; clearing it keeps a later call from
            // processing the picture again.
            out->GetMeta()->SetFlags(static_cast<BYTE>(meta->GetFlags() & ~FRAME_FLAG_INTERLACED));
            BYTE* dst[3];
            int dstPitches[3];
            GetFramePlanes(out, dst);
            GetFramePitches(out, dstPitches);
            DeinterlaceYuv420(meta->GetWidth(), meta->GetHeight(), src, srcPitches, dst, dstPitches);
            return out;
        }
    }
    frame->AddRef();
    return frame;
}
