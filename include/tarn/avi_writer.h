/* The AVI writer: records frames that the host takes from the library
 * (compressed or decoded video, sound) into AVI files.
 *
 * The host passes every frame to WriteFrame itself, from one thread at a time
 * (typically its frame notifier callbacks). A recording is a series of files:
 * path, then the path's name with 01, 02, ... before the extension (".avi"
 * when the path has none). A frame that does not fit the streams of the open
 * file, or a file past 1 GiB, starts the next file. Setters change the
 * settings of the next start; a recording keeps those it started with.
 */
#ifndef TARN_AVI_WRITER_H
#define TARN_AVI_WRITER_H

#include "tarn_com.h"
#include "frames.h"

/* {6D4BFFB3-2BE6-491D-9A29-F1F459D4B0B7} */
DEFINE_GUID(IID_IAviFrameWriterEx, 0x6D4BFFB3, 0x2BE6, 0x491D, 0x9A, 0x29, 0xF1, 0xF4, 0x59, 0xD4, 0xB0, 0xB7);

/* Recording settings (56 bytes), also passed to StartEx. */
typedef struct AVI_WRITER_SETTINGS {
    BOOL captionEnabled;       /* 1: burn time and caption text into re-encoded video */
    const char* captionText;   /* ANSI code page; copied by the writer; NULL as empty */
    BOOL waitKeyFrame;         /* 1: drop video of each new file until its first key frame */
    BOOL reencode;             /* 1: decode, scale, caption and re-encode all video as MPEG-4 */
    BOOL videoEnabled;         /* 1 */
    BOOL audioEnabled;         /* 0 */
    LONG audioChannel;         /* -1: any */
    LONG videoChannel;         /* -1: any (the channel named is written even with video disabled) */
    LONG frameRate;            /* 25 frames per second */
    LONG videoShift;           /* 300 ms added to video times against sound times */
    LONG quality;              /* 90; 0..100 */
    LONG width;                /* 0: the picture's width when re-encoding */
    LONG height;               /* 0: the picture's height when re-encoding */
    LONG maxGap;               /* 2 s: longest pause kept; 0 or less keeps every pause */
} AVI_WRITER_SETTINGS;

typedef struct IAviFileSink IAviFileSink;
typedef struct IAviFrameWriterEx IAviFrameWriterEx;

/* The host's file sink: told each file name of a recording before the file
 * is created. The library asks it for no IID and ignores the result. */
#undef INTERFACE
#define INTERFACE IAviFileSink
DECLARE_INTERFACE_(IAviFileSink, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* (0, the file name in the ANSI code page, 0, 0) */
    STDMETHOD_(LONG, OnFileOpened)(THIS_ LONG reserved1, const char* fileName, LONG reserved2,
                                   LONG reserved3) PURE;
};

/* The writer does not switch the library's module state; it is made by
 * ITarnClient::CreateAviWriter. */
#undef INTERFACE
#define INTERFACE IAviFrameWriterEx
DECLARE_INTERFACE_(IAviFrameWriterEx, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, SetAudioChannel)(THIS_ LONG channel) PURE;   /* 3 */
    STDMETHOD_(void, SetVideoChannel)(THIS_ LONG channel) PURE;
    STDMETHOD_(LONG, GetAudioChannel)(THIS) PURE;
    STDMETHOD_(LONG, GetVideoChannel)(THIS) PURE;
    STDMETHOD_(void, SetAudioEnabled)(THIS_ BOOL on) PURE;        /* 7 */
    STDMETHOD_(void, SetVideoEnabled)(THIS_ BOOL on) PURE;
    STDMETHOD_(BOOL, GetVideoEnabled)(THIS) PURE;
    STDMETHOD_(BOOL, GetAudioEnabled)(THIS) PURE;
    STDMETHOD_(void, SetFrameRate)(THIS_ LONG rate) PURE;         /* 11: 1 when below 1 */
    STDMETHOD_(LONG, GetFrameRate)(THIS) PURE;
    STDMETHOD_(void, SetVideoShift)(THIS_ LONG ms) PURE;          /* 13 */
    STDMETHOD_(LONG, GetVideoShift)(THIS) PURE;
    STDMETHOD_(void, SetWaitKeyFrame)(THIS_ BOOL on) PURE;        /* 15 */
    STDMETHOD_(BOOL, GetWaitKeyFrame)(THIS) PURE;
    STDMETHOD_(void, SetReencode)(THIS_ BOOL on) PURE;            /* 17 */
    STDMETHOD_(BOOL, GetReencode)(THIS) PURE;
    STDMETHOD_(void, SetQuality)(THIS_ LONG quality) PURE;        /* 19: clamped to 0..100 */
    STDMETHOD_(LONG, GetQuality)(THIS) PURE;
    STDMETHOD_(void, SetWidth)(THIS_ LONG width) PURE;            /* 21 */
    STDMETHOD_(void, SetHeight)(THIS_ LONG height) PURE;
    STDMETHOD_(LONG, GetWidth)(THIS) PURE;
    STDMETHOD_(LONG, GetHeight)(THIS) PURE;
    STDMETHOD_(void, SetCaptionText)(THIS_ const WCHAR* text) PURE;   /* 25: NULL as empty */
    /* A new BSTR the caller frees; nothing for a NULL out. */
    STDMETHOD_(void, GetCaptionText)(THIS_ BSTR* out) PURE;
    STDMETHOD_(void, SetCaptionEnabled)(THIS_ BOOL on) PURE;      /* 27 */
    STDMETHOD_(BOOL, GetCaptionEnabled)(THIS) PURE;
    STDMETHOD_(void, SetMaxGap)(THIS_ LONG seconds) PURE;         /* 29 */
    STDMETHOD_(LONG, GetMaxGap)(THIS) PURE;
    /* 31: StartEx with the current settings. */
    STDMETHOD_(BOOL, Start)(THIS_ const WCHAR* path) PURE;
    /* 32: 1 when the frame fits the open file's streams (also for NULL). */
    STDMETHOD_(BOOL, IsCompatible)(THIS_ IFrame* frame) PURE;
    /* 33: 1 when written or passed over by the settings, 0 when writing failed
     * or no file is open. */
    STDMETHOD_(BOOL, WriteFrame)(THIS_ IFrame* frame) PURE;
    STDMETHOD_(LONGLONG, GetBytesWritten)(THIS) PURE;             /* 34: stream data of the current file */
    STDMETHOD_(BOOL, IsOpen)(THIS) PURE;
    STDMETHOD_(void, Stop)(THIS) PURE;                            /* 36 */
    /* 37: the class's own slot; hosts never call it. */
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
    /* 38: a counted reference; NULL for none. */
    STDMETHOD_(void, SetFileSink)(THIS_ IAviFileSink* sink) PURE;
    /* 39: starts a recording with the given settings (copied); 0 for a NULL
     * path or record, or when the first file cannot be created. */
    STDMETHOD_(BOOL, StartEx)(THIS_ const WCHAR* path, const AVI_WRITER_SETTINGS* settings) PURE;
    STDMETHOD(NonDelegatingQueryInterface)(THIS_ REFIID iid, void** out) PURE;   /* 40 */
};
#undef INTERFACE

#endif /* TARN_AVI_WRITER_H */
