// Native half of the codec benchmark: decodes streams that the Windows half
// wrote with libavcodec's "siren" decoder (and, for comparison, with our
// codec built by the host compiler), one thread, frames per second.
//
// Usage: g7221_bench_native <seconds per measurement> <rate>:<stream file>...
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <g7221/g7221_codec.h>

#include "native_util.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <string>
#include <vector>

using namespace g7221;

namespace {

// Frames per second of decoding the stream over and over for `seconds`.
double SirenFps(const std::vector<uint8_t>& stream, int frameBytes, double seconds) {
    const AVCodec* codec = avcodec_find_decoder_by_name("siren");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        return 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    long frames = 0;
    double start = Now(), elapsed = 0;
    do {
        for (size_t at = 0; at + frameBytes <= stream.size(); at += frameBytes) {
            av_new_packet(packet, frameBytes);
            memcpy(packet->data, &stream[at], frameBytes);
            if (avcodec_send_packet(ctx, packet) == 0)
                while (avcodec_receive_frame(ctx, frame) == 0)
                    ++frames;
            av_packet_unref(packet);
        }
        elapsed = Now() - start;
    } while (elapsed < seconds);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return frames / elapsed;
}

double OursFps(const std::vector<uint8_t>& stream, int frameBytes, double seconds) {
    DecoderState dec;
    InitDecoder(&dec, frameBytes * 8, Dct4Sse2);
    int16_t pcm[kFrameSamples];
    long frames = 0;
    double start = Now(), elapsed = 0;
    do {
        for (size_t at = 0; at + frameBytes <= stream.size(); at += frameBytes, ++frames)
            DecodeFrame(&dec, &stream[at], pcm);
        elapsed = Now() - start;
    } while (elapsed < seconds);
    return frames / elapsed;
}

double TransformsPerSecond(Dct4Fn dct4, double seconds) {
    float in[kFrameSamples], out[kFrameSamples];
    for (int i = 0; i < kFrameSamples; ++i)
        in[i] = static_cast<float>((i * 7919) % 2001 - 1000);
    long count = 0;
    double start = Now(), elapsed = 0;
    do {
        for (int i = 0; i < 1000; ++i, ++count) {
            dct4(in, out);
            in[count % kFrameSamples] = out[count % kFrameSamples] * 1e-3f;
        }
        elapsed = Now() - start;
    } while (elapsed < seconds);
    return count / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <seconds> <rate>:<stream>...\n", argv[0]);
        return 2;
    }
    double seconds = atof(argv[1]);
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t colon = arg.find(':');
        int rate = atoi(arg.substr(0, colon).c_str());
        int frameBytes = FrameBitsForRate(rate) / 8;
        std::vector<uint8_t> stream = ReadFile(arg.substr(colon + 1).c_str());
        if (!frameBytes || stream.size() < static_cast<size_t>(frameBytes)) {
            fprintf(stderr, "no stream for %s\n", arg.c_str());
            return 1;
        }
        printf("native %5d bit/s: libavcodec siren decode %9.0f frames/s, our decoder (host gcc) %9.0f frames/s\n",
               rate, SirenFps(stream, frameBytes, seconds), OursFps(stream, frameBytes, seconds));
    }
    printf("native DCT-IV 320: plain %9.0f per s, SSE2 %9.0f per s\n", TransformsPerSecond(Dct4Plain, seconds),
           TransformsPerSecond(Dct4Sse2, seconds));
    return 0;
}
