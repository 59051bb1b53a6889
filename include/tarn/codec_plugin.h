/* The codec plug-in contract: the entry interface every "kelx_sound_*.dll" and
 * "kelx_video_*.dll" exports through GetDllIfBase, its version object, and the
 * sound factory with its decoder and encoder objects. The video plug-ins'
 * factory and codec objects are declared in video_plugin.h.
 */
#ifndef TARN_CODEC_PLUGIN_H
#define TARN_CODEC_PLUGIN_H

#include "tarn_com.h"
#include "app_log.h"

/* {AB2888B4-FBDE-4C96-8F0B-814D477A9F89} */
DEFINE_GUID(IID_IDllBase, 0xAB2888B4, 0xFBDE, 0x4C96, 0x8F, 0x0B, 0x81, 0x4D, 0x47, 0x7A, 0x9F, 0x89);
/* {268D6D21-FFEA-40B1-B4A5-69D98611CC63} */
DEFINE_GUID(IID_IDllVersion, 0x268D6D21, 0xFFEA, 0x40B1, 0xB4, 0xA5, 0x69, 0xD9, 0x86, 0x11, 0xCC, 0x63);
/* {12C00897-F44A-4E88-816E-9EB173211E73} */
DEFINE_GUID(IID_ISoundFactory, 0x12C00897, 0xF44A, 0x4E88, 0x81, 0x6E, 0x9E, 0xB1, 0x73, 0x21, 0x1E, 0x73);
/* {E67FCB2C-696F-4CAC-81DC-C75047F18F74} */
DEFINE_GUID(IID_VSoundDecoder, 0xE67FCB2C, 0x696F, 0x4CAC, 0x81, 0xDC, 0xC7, 0x50, 0x47, 0xF1, 0x8F, 0x74);
/* {C08C9D1C-2AB4-4BFC-8D03-40B7BDD06E41} */
DEFINE_GUID(IID_VSoundEncoder, 0xC08C9D1C, 0x2AB4, 0x4BFC, 0x8D, 0x03, 0x40, 0xB7, 0xBD, 0xD0, 0x6E, 0x41);

/* Optional loader interfaces, asked for on IDllBase before Initialize. */
/* {33D919B5-4106-4798-BFD3-5F1FF7D7EA3A} */
DEFINE_GUID(IID_IDllLogSink, 0x33D919B5, 0x4106, 0x4798, 0xBF, 0xD3, 0x5F, 0x1F, 0xF7, 0xD7, 0xEA, 0x3A);
/* {151D1562-57E9-4B69-ACCE-EC1883BAD2AB} */
DEFINE_GUID(IID_IDllOption, 0x151D1562, 0x57E9, 0x4B69, 0xAC, 0xCE, 0xEC, 0x18, 0x83, 0xBA, 0xD2, 0xAB);

/* Kind of a codec plug-in as IDllVersion reports it; the loader accepts
 * versions from 1 up. */
#define DLL_KIND_CODEC 3
#define DLL_MIN_VERSION 1

#undef INTERFACE
#define INTERFACE IDllBase
DECLARE_INTERFACE_(IDllBase, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, Initialize)(THIS) PURE;
    STDMETHOD_(void, Uninitialize)(THIS) PURE;
    STDMETHOD_(void*, GetInterface)(THIS_ REFIID iid) PURE;   /* borrowed, or NULL */
    STDMETHOD_(const WCHAR*, GetName)(THIS) PURE;             /* constant text of the plug-in */
};

/* Receives the loader's log sink (may be NULL; borrowed while loaded). */
#undef INTERFACE
#define INTERFACE IDllLogSink
DECLARE_INTERFACE_(IDllLogSink, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, SetLogSink)(THIS_ IAppLog* log) PURE;
};

/* Receives the loader's 32-bit option value (the client factory gives -1). */
#undef INTERFACE
#define INTERFACE IDllOption
DECLARE_INTERFACE_(IDllOption, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, SetOption)(THIS_ int option) PURE;
};

#undef INTERFACE
#define INTERFACE IDllVersion
DECLARE_INTERFACE_(IDllVersion, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetKind)(THIS) PURE;
    STDMETHOD_(int, GetVersion)(THIS) PURE;
};

#undef INTERFACE
#define INTERFACE VSoundDecoder
DECLARE_INTERFACE_(VSoundDecoder, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetType)(THIS) PURE;
    /* sampleRate is not used; TRUE when all input was decoded. */
    STDMETHOD_(BOOL, Decode)(THIS_ int sampleRate, const BYTE* in, int inBytes,
                             short* out, int* outSamples, int outCapacitySamples) PURE;
};

#undef INTERFACE
#define INTERFACE VSoundEncoder
DECLARE_INTERFACE_(VSoundEncoder, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetType)(THIS) PURE;
    STDMETHOD_(int, GetFrameSamples)(THIS) PURE;
    /* a and b are not used. */
    STDMETHOD_(BOOL, Encode)(THIS_ int a, int b, const short* pcm, int pcmSamples,
                             BYTE* out, int* outBytes, int outCapacityBytes) PURE;
};

#undef INTERFACE
#define INTERFACE ISoundFactory
DECLARE_INTERFACE_(ISoundFactory, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(int, GetTypeCount)(THIS) PURE;
    STDMETHOD_(int, GetTypeAt)(THIS_ int index) PURE;
    STDMETHOD_(VSoundDecoder*, CreateDecoder)(THIS_ int type, int sampleRate) PURE;   /* one reference */
    STDMETHOD_(VSoundEncoder*, CreateEncoder)(THIS_ int type, int sampleRate) PURE;   /* one reference */
    STDMETHOD_(BOOL, IsSampleRateSupported)(THIS_ int type, int sampleRate) PURE;
};
#undef INTERFACE

/* The plug-in's one export. */
typedef IDllBase* (STDMETHODCALLTYPE *GetDllIfBaseFn)(void);

#endif /* TARN_CODEC_PLUGIN_H */
