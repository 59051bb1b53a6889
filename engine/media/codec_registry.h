// The two process-wide codec tables: codec type -> the plug-in factory that
// serves it. Filled by the client factory's Init after the plug-ins loaded and
// emptied by its Shutdown before they unload; read without a lock from any
// thread in between. The tables hold borrowed interior pointers of the loaded
// plug-ins (IDllBase::GetInterface adds no reference).
#pragma once

#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>

namespace CodecRegistry {
constexpr unsigned kMaxVideoType = 50;
constexpr unsigned kMaxSoundType = 60;
}

// modules: the plug-ins in load order. A type listed twice is served by its
// last listing; types above the bound (compared unsigned) are ignored.
void BuildVideoCodecTable(IDllBase* const* modules, int count);
void BuildSoundCodecTable(IDllBase* const* modules, int count);
void ClearVideoCodecTable();
void ClearSoundCodecTable();

// The factory serving a type, or NULL (empty entry or type out of range).
IVideoFactory* GetVideoCodecFactory(int type);
ISoundFactory* GetSoundCodecFactory(int type);

// New plug-in objects with one reference for the caller, or NULL.
VVideoDecoder* CreateVideoDecoderByType(int type, int width, int height);
VVideoEncoder* CreateVideoEncoderByType(int type, int width, int height);
VSoundDecoder* CreateSoundDecoderByType(int type, int sampleRate);
