// Frame construction and frame utilities: frames of every kind built from a
// frame allocator, sound parts taken out of multi-channel sound packets, text
// frames, plane access and picture transforms. Every function tolerates NULL
// frames and a NULL allocator; frames handed out carry one reference, which
// the caller releases. Times are FILETIME units (100 ns).
#pragma once

#include <tarn/frames.h>

// Text frame payload: int32 code (little-endian), then 100 bytes of 8-bit
// text, zero-terminated (byte 103 is always 0: at most 99 characters).
enum { kTextFramePayload = 104, kTextFrameMaxChars = 99 };
// Multi-channel sound packet (type 65): header bytes before the parts.
enum { kSoundPacketHeader = 272, kSoundPacketChannels = 32 };

// A frame of `size` bytes with its description set (width, height, time,
// channel, codec, type, valueA, flags, valueC, valueB) and `size` bytes copied
// from data when data is not NULL. NULL for a negative size.
IFrame* CreateFrame(IFrameAllocator* allocator, int channel, LONGLONG time, int codec, int type, int width,
                    int height, const void* data, int size, int valueA, BYTE flags, int valueC, int valueB);
// A width x height 4:2:0 picture (type 16): planes back to back with pitches
// w, w/2, w/2. NULL for a negative size or one whose bytes overflow.
IFrame* CreateYuv420Frame(IFrameAllocator* allocator, int channel, LONGLONG time, int width, int height,
                          int valueA);
// 16-bit PCM (type 49) of `samples` samples at sampleRate Hz; the samples are
// written by the caller.
IFrame* CreatePcmFrame(IFrameAllocator* allocator, int channel, LONGLONG time, int sampleRate, int samples);
// A picture made from a bottom-up 24-bit bitmap of the same size.
IFrame* CreateYuv420FrameFromRgb24(IFrameAllocator* allocator, int width, int height, const BYTE* bits);
// A text frame: type 4 for a non-zero code, 3 for code 0; the text is cut to
// 99 characters.
IFrame* CreateTextFrame(IFrameAllocator* allocator, int channel, LONGLONG time, const char* text, int code,
                        int valueA);

// The sound part of channel `index` (0..31) of a type-65 packet as a type-33
// frame; a frame of another type itself with one more reference; NULL when the
// packet has no usable part for the channel or is malformed.
IFrame* ExtractSubFrame(IFrameAllocator* allocator, IFrame* frame, int index);

// The text of a valid text frame (type 3 or 4, exactly 104 bytes, byte 103
// zero) into `out` (256 bytes); FALSE with an empty text otherwise.
BOOL GetTextFrameText(IFrame* frame, char out[256]);
// The same converted from the ANSI code page into 255 wide characters.
BOOL GetTextFrameTextW(IFrame* frame, WCHAR out[255]);

// Plane pointers (words 0..2) and pitches (words 3..5) of a type-16 frame
// with data; all 0 otherwise. Returns out.
UINT_PTR* GetFramePlaneTable(UINT_PTR out[6], IFrame* frame);
BOOL GetFramePlanes(IFrame* frame, BYTE* planes[3]);
BOOL GetFramePitches(IFrame* frame, int pitches[3]);

// The picture at width x height (each rounded up to even) by linear scaling;
// the frame itself (one more reference) when it is not a picture or already
// has that size; NULL when no frame can be made or the sizes are empty.
IFrame* ScaleYuvFrame(IFrame* frame, IFrameAllocator* allocator, int width, int height);
// A new frame of the same kind and description, bytes not copied.
IFrame* CreateFrameLike(IFrameAllocator* allocator, IFrame* frame);
// CreateFrameLike with the bytes (a picture's planes) copied.
IFrame* CopyFrame(IFrameAllocator* allocator, IFrame* frame);
// Copies the top-left region both pictures have from source into destination:
// luma only where the source luma is non-zero, chroma entirely.
void OverlayYuvFrame(IFrame* source, IFrame* destination);
// TRUE for sound with no samples or PCM whose samples are all 0.
BOOL IsSilentSoundFrame(IFrame* frame);
// A deinterlaced copy of an interlaced picture (flag bit 7, cleared in the
// copy); otherwise the frame itself with one more reference.
IFrame* DeinterlaceFrame(IFrameAllocator* allocator, IFrame* frame);
