// The plug-in's own definitions of the plug-in contract's IIDs.
#include <initguid.h>
#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>

// {5B0E7C6A-2F43-4C1D-9E8B-7A61D3C4F210}
extern const IID IID_VVideoDecoderMjpeg = {0x5B0E7C6A, 0x2F43, 0x4C1D, {0x9E, 0x8B, 0x7A, 0x61, 0xD3, 0xC4, 0xF2, 0x10}};
// {8C2D4E1F-6A37-4B58-A0C9-1E2F3D4B5A61}
extern const IID IID_VVideoEncoderMjpeg = {0x8C2D4E1F, 0x6A37, 0x4B58, {0xA0, 0xC9, 0x1E, 0x2F, 0x3D, 0x4B, 0x5A, 0x61}};
