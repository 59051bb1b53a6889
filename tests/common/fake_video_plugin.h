// An in-process stand-in for a video plug-in: an IDllBase with an
// IVideoFactory whose decoders and encoders record every call they get.
//
// The decoder's picture: luma filled with the first input byte, chroma with
// the second (128 when the input is shorter), planes of the creation size
// rounded up to even with steps 16 bytes wider than the rows. An input whose
// first byte is 0xEE fails. The encoder writes `width` bytes of 0x5A and
// reports frame type 1; a capacity below that fails.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <tarn/codec_plugin.h>
#include <tarn/video_plugin.h>

namespace fake {

constexpr BYTE kFailByte = 0xEE;

struct CallLog {
    std::vector<std::string> calls;
    void Add(const std::string& call) { calls.push_back(call); }
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};

class Decoder final : public VVideoDecoder {
public:
    Decoder(CallLog* log, int width, int height);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE SetOptionA(int v) override { log->Add("decoder.A " + std::to_string(v)); }
    int STDMETHODCALLTYPE Reserved4() override { log->Add("decoder.reserved"); return 0; }
    void STDMETHODCALLTYPE SetOptionB(int v) override { log->Add("decoder.B " + std::to_string(v)); }
    int STDMETHODCALLTYPE Reserved6() override { log->Add("decoder.reserved"); return 0; }
    void STDMETHODCALLTYPE SetScaleDivisor(int v) override { log->Add("decoder.div " + std::to_string(v)); }
    int STDMETHODCALLTYPE Reserved8() override { log->Add("decoder.reserved"); return 0; }
    int STDMETHODCALLTYPE Reserved9() override { log->Add("decoder.reserved"); return 0; }
    int STDMETHODCALLTYPE Reserved10() override { log->Add("decoder.reserved"); return 0; }
    int STDMETHODCALLTYPE Decode(const BYTE* data, int length, BYTE* planes[3], int steps[3], int* a,
                                 int* b, int* downscaled) override;

    CallLog* log;
    volatile LONG refs = 1;
    int width, height;
    std::vector<BYTE> picture;
    // Set by tests: while the event is not signalled, Decode waits on it.
    HANDLE blockUntil = nullptr;
    volatile LONG* decodesRunning = nullptr;
    // Set by tests: succeed without describing the chroma planes.
    bool forgetChroma = false;
};

class Encoder final : public VVideoEncoder {
public:
    Encoder(CallLog* log, int width, int height) : log(log), width(width), height(height) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE SetOptionA(int v) override { log->Add("encoder.A " + std::to_string(v)); }
    void STDMETHODCALLTYPE SetOptionB(int v) override { log->Add("encoder.B " + std::to_string(v)); }
    void STDMETHODCALLTYPE SetQualityA(int v) override { log->Add("encoder.qA " + std::to_string(v)); }
    void STDMETHODCALLTYPE SetQualityB(int v) override { log->Add("encoder.qB " + std::to_string(v)); }
    void STDMETHODCALLTYPE SetOptionC(int v) override { log->Add("encoder.C " + std::to_string(v)); }
    void STDMETHODCALLTYPE SetOptionD(int v) override { log->Add("encoder.D " + std::to_string(v)); }
    int STDMETHODCALLTYPE Reserved9() override { log->Add("encoder.reserved"); return 0; }
    void STDMETHODCALLTYPE Flush() override { log->Add("encoder.flush"); }
    int STDMETHODCALLTYPE Encode(const BYTE* const planes[3], const int steps[3], int width, int height,
                                 BYTE* out, int* bytes, BYTE* frameType, int capacity) override;

    CallLog* log;
    volatile LONG refs = 1;
    int width, height;
    // Set by tests: the bytes the encoder claims to have written (-1: width).
    int claimBytes = -1;
    int result = 1;
};

// A factory listing `types`; also its module's IDllBase.
class Plugin : public IDllBase, public IVideoFactory {
public:
    explicit Plugin(std::vector<int> types) : types(std::move(types)) {}

    // IDllBase (its IUnknown serves both sides)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    BOOL STDMETHODCALLTYPE Initialize() override { return TRUE; }
    void STDMETHODCALLTYPE Uninitialize() override {}
    void* STDMETHODCALLTYPE GetInterface(REFIID iid) override;
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"FAKE VIDEO"; }

    int STDMETHODCALLTYPE GetTypeCount() override { return static_cast<int>(types.size()); }
    int STDMETHODCALLTYPE GetTypeAt(int index) override { return types.at(index); }
    VVideoDecoder* STDMETHODCALLTYPE CreateDecoder(int type, int width, int height) override;
    VVideoEncoder* STDMETHODCALLTYPE CreateEncoder(int type, int width, int height) override;

    IVideoFactory* Factory() { return static_cast<IVideoFactory*>(this); }
    IDllBase* Base() { return static_cast<IDllBase*>(this); }

    std::vector<int> types;
    CallLog log;
    bool failCreate = false;
    Decoder* lastDecoder = nullptr;
    Encoder* lastEncoder = nullptr;
    // Handed to each new decoder.
    HANDLE blockUntil = nullptr;
    volatile LONG decodesRunning = 0;
};

}  // namespace fake
