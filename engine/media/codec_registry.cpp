/*
 * Maps codec type numbers to plug-in factories, one table for video and one for sound, and creates
 * decoders and encoders through them. Building asks each module for its factory and that factory
 * for its types; the Create functions go through the range-checked lookups, so an unserved type
 * ends in null. Nothing here locks, so building or clearing must not overlap with a lookup.
 */
#include "engine/media/codec_registry.h"

namespace {

// One entry more than the highest type, so that type 50 has a slot: 51 video entries, and 61 for
// sound.
IVideoFactory* g_videoTable[CodecRegistry::kMaxVideoType + 1];
ISoundFactory* g_soundTable[CodecRegistry::kMaxSoundType + 1];

// Both factory interfaces open with GetTypeCount and GetTypeAt after IUnknown.
template <class Factory, size_t N>
void BuildTable(Factory* (&table)[N], REFIID iid, IDllBase* const* modules, int count) {
    // Emptied first, so a rebuild keeps no pointer from an earlier set of modules, and a null
    // module list amounts to a clear.
    for (Factory*& entry : table)
        entry = nullptr;
    if (!modules)
        return;
    for (int m = 0; m < count; ++m) {
        IDllBase* module = modules[m];
        if (!module)
            continue;
        // The cast holds only while iid names the same interface as Factory; the two Build
        // functions pair them.
        Factory* factory = static_cast<Factory*>(module->GetInterface(iid));
        if (!factory)
            continue;
        // The count is asked again after every index: a factory may change it.
        for (int i = 0; i < factory->GetTypeCount(); ++i) {
            // A negative type turns into a huge unsigned number (-1 becomes 4294967295), so the
            // single comparison below rejects both ends.
            unsigned type = static_cast<unsigned>(factory->GetTypeAt(i));
            if (type < N)
                table[type] = factory;
        }
    }
}

}  // namespace

void BuildVideoCodecTable(IDllBase* const* modules, int count) {
    BuildTable(g_videoTable, IID_IVideoFactory, modules, count);
}

void BuildSoundCodecTable(IDllBase* const* modules, int count) {
    BuildTable(g_soundTable, IID_ISoundFactory, modules, count);
}

void ClearVideoCodecTable() {
    for (IVideoFactory*& entry : g_videoTable)
        entry = nullptr;
}

void ClearSoundCodecTable() {
    for (ISoundFactory*& entry : g_soundTable)
        entry = nullptr;
}

IVideoFactory* GetVideoCodecFactory(int type) {
    return static_cast<unsigned>(type) <= CodecRegistry::kMaxVideoType ? g_videoTable[type] : nullptr;
}

ISoundFactory* GetSoundCodecFactory(int type) {
    return static_cast<unsigned>(type) <= CodecRegistry::kMaxSoundType ? g_soundTable[type] : nullptr;
}

VVideoDecoder* CreateVideoDecoderByType(int type, int width, int height) {
    IVideoFactory* factory = GetVideoCodecFactory(type);
    return factory ? factory->CreateDecoder(type, width, height) : nullptr;
}

VVideoEncoder* CreateVideoEncoderByType(int type, int width, int height) {
    IVideoFactory* factory = GetVideoCodecFactory(type);
    return factory ? factory->CreateEncoder(type, width, height) : nullptr;
}

VSoundDecoder* CreateSoundDecoderByType(int type, int sampleRate) {
    ISoundFactory* factory = GetSoundCodecFactory(type);
    return factory ? factory->CreateDecoder(type, sampleRate) : nullptr;
}
