/* The G.722.1 speech-codec kit: one codec offered as a table of functions,
 * with the records they exchange. The sound plug-in's driver is its only
 * caller. 16000 Hz mono 16-bit PCM, 320-sample (640-byte) frames, coded at
 * 16000, 24000 or 32000 bit/s into 40, 60 or 80 bytes. Every function returns
 * G7221_OK (0) or a negative G7221_ERR_* status.
 */
#ifndef TARN_G7221_KIT_H
#define TARN_G7221_KIT_H

#ifdef __cplusplus
extern "C" {
#endif

#define G7221_OK 0
#define G7221_ERR_BAD_ARG (-1)       /* NULL pointer, unknown direction or rate */
#define G7221_ERR_NO_MEMORY (-2)     /* a bank is missing or too small */
#define G7221_ERR_SHORT_INPUT (-3)   /* less than one frame given */
#define G7221_ERR_SHORT_OUTPUT (-4)  /* less than one frame of room */
#define G7221_ERR_UNKNOWN_CPU (-5)   /* processor-type code not known */

#define G7221_DECODE 1
#define G7221_ENCODE 0

#define G7221_SAMPLE_RATE 16000
#define G7221_FRAME_SAMPLES 320

typedef struct G7221_OPTIONS {
    int direction;        /* G7221_DECODE or G7221_ENCODE */
    int frameSize;        /* PCM bytes of one frame (640) */
    int bitRate;          /* 16000, 24000 or 32000; each frame is coded at the rate its
                             stream record names (the rate may change at any frame) */
    int vad;              /* voice-activity detection: not offered, must be 0 */
} G7221_OPTIONS;

typedef struct G7221_INFO {
    const char* name;     /* "G722.1" */
    int sampleRate;       /* the one PCM rate the kit codes: 16000 */
    int bitsPerSample;    /* 16 */
    int channels;         /* 1 */
    int minBitRate;       /* 16000 */
    int maxBitRate;       /* 32000 */
    G7221_OPTIONS options;   /* defaults, or an instance's when asked with its handle */
} G7221_INFO;

/* One memory bank an instance needs: the kit sets the size and alignment, the
 * caller allocates it and stores the pointer. */
typedef struct G7221_BANK {
    void* memory;
    int size;             /* bytes */
    int alignment;        /* bytes; memory + alignment - 1 must stay inside size */
    int reserved[2];
} G7221_BANK;

typedef struct G7221_BITSTREAM {
    unsigned char* buffer;
    int nbytes;           /* in: bytes given or room; out: bytes used or written */
    int frameType;        /* not used by this kit */
    int bitRate;
} G7221_BITSTREAM;

typedef struct G7221_PCMSTREAM {
    unsigned char* buffer;   /* 16-bit samples, host byte order */
    int nbytes;           /* in: bytes given or room; out: bytes used or written */
    int sampleRate;
    int bitsPerSample;
    int channels;
    int bitRate;          /* encoder side */
} G7221_PCMSTREAM;

typedef void* G7221_HANDLE;

typedef struct G7221_FXNS {
    int (*GetInfoSize)(int* size);
    int (*GetInfo)(G7221_HANDLE handle, G7221_INFO* info);   /* handle may be NULL */
    int (*NumAlloc)(const G7221_OPTIONS* options, int* bankCount);
    int (*MemAlloc)(const G7221_OPTIONS* options, G7221_BANK* banks);
    int (*Init)(const G7221_OPTIONS* options, const G7221_BANK* banks, G7221_HANDLE* handle);
    int (*Encode)(G7221_HANDLE handle, G7221_PCMSTREAM* in, G7221_BITSTREAM* out);
    int (*Decode)(G7221_HANDLE handle, G7221_BITSTREAM* in, G7221_PCMSTREAM* out);
} G7221_FXNS;

const G7221_FXNS* G7221_GetFxns(void);

/* Processor set-up. The kit's own detection gives a processor-type code (0
 * when it cannot tell); G7221_SetCpuType selects the code path for a code and
 * is refused with G7221_ERR_UNKNOWN_CPU for a code it does not know, leaving
 * the current path. Instances take the path current at their Init.
 * Codes: 1 generic x86, 2 MMX, 5 SSE (these run the plain code), 6 SSE2. */
#define G7221_CPU_GENERIC 1
#define G7221_CPU_MMX 2
#define G7221_CPU_SSE 5
#define G7221_CPU_SSE2 6
int G7221_DetectCpuType(void);
int G7221_SetCpuType(int code);
int G7221_GetCpuType(void);   /* the code last selected; G7221_CPU_GENERIC at start */

#ifdef __cplusplus
}
#endif

#endif /* TARN_G7221_KIT_H */
