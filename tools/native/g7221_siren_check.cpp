// Our G.722.1 encoder's streams through an independent decoder: libavcodec's
// "siren". That decoder's synthesis is not the exact inverse of the analysis
// and it scales fill noise differently, so it is judged by what it can show:
// every frame decodes, and the magnitude spectrum of its output follows the
// input's in the coded band. Our own decoder is measured the same way.
//
// siren counts every bit after the rate-control field when it categorises a
// frame; the standard counts only 5/8 of those above 320, which changes the
// categorisation at 24000 and 32000 bit/s. The check therefore codes with
// the all-bits budget at those rates (the rest of the bitstream is the same)
// and reports, without judging, how siren fares on standard streams.
//
// Usage: g7221_siren_check <speech.raw>   (16 kHz 16-bit mono)
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <g7221/g7221_codec.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

using namespace g7221;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(double hz, double amplitude, int n) {
    std::vector<int16_t> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<int16_t>(lround(amplitude * sin(2 * kPi * hz * i / 16000)));
    return x;
}

std::vector<int16_t> Chord(int n) {
    std::vector<int16_t> sum(n, 0);
    for (int k = 0; k < 24; ++k) {
        std::vector<int16_t> t = Tone(150 * pow(1.17, k), 1500.0 / (1 + k % 3), n);
        for (int i = 0; i < n; ++i)
            sum[i] = static_cast<int16_t>(sum[i] + t[i]);
    }
    return sum;
}

std::vector<int16_t> SweepOverNoise(int n) {
    std::vector<int16_t> x(n);
    uint32_t seed = 3;
    double duration = n / 16000.0;
    for (int i = 0; i < n; ++i) {
        double t = i / 16000.0;
        seed = seed * 1664525u + 1013904223u;
        double noise = 2000 * ((seed >> 8) / 8388608.0 - 1.0);
        x[i] = static_cast<int16_t>(lround(12000 * sin(2 * kPi * (100 * t + 6700 * t * t / (2 * duration))) + noise));
    }
    return x;
}

std::vector<int16_t> ReadRaw(const char* path) {
    std::vector<int16_t> pcm;
    FILE* f = fopen(path, "rb");
    if (!f)
        return pcm;
    int16_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, 2, 4096, f)) > 0)
        pcm.insert(pcm.end(), buffer, buffer + got);
    fclose(f);
    return pcm;
}

// Energy per 250-Hz band (32 bands, 0..8 kHz) of a signal: 320-sample
// sine-windowed frames, 50% overlap, DFT power summed per band.
std::vector<double> BandEnergies(const std::vector<float>& x) {
    const int n = 320;
    std::vector<double> bands(32, 0.0);
    // Window folded into the kernels.
    static std::vector<float> cosTable, sinTable;
    if (cosTable.empty()) {
        cosTable.resize(n * n / 2);
        sinTable.resize(n * n / 2);
        for (int k = 0; k < n / 2; ++k)
            for (int i = 0; i < n; ++i) {
                double w = sin(kPi * (i + 0.5) / n);
                cosTable[k * n + i] = static_cast<float>(w * cos(2 * kPi * k * i / n));
                sinTable[k * n + i] = static_cast<float>(w * sin(2 * kPi * k * i / n));
            }
    }
    for (size_t start = 0; start + n <= x.size(); start += n / 2) {
        for (int k = 0; k < n / 2; ++k) {
            float re = 0, im = 0;
            for (int i = 0; i < n; ++i) {
                re += x[start + i] * cosTable[k * n + i];
                im += x[start + i] * sinTable[k * n + i];
            }
            bands[k * 50 / 250] += re * re + im * im;   // bin k is 50 Hz wide
        }
    }
    return bands;
}

struct Agreement {
    double meanDb = 0, worstDb = 0;
};

// Band-by-band level difference in the coded band (250..6750 Hz), over bands
// that hold at least 1/10000 of the input's strongest band.
Agreement Compare(const std::vector<double>& a, const std::vector<float>& out) {
    std::vector<double> b = BandEnergies(out);
    double strongest = 0;
    for (int i = 1; i < 27; ++i)
        strongest = fmax(strongest, a[i]);
    Agreement g;
    int count = 0;
    for (int i = 1; i < 27; ++i) {
        if (a[i] < strongest * 1e-4)
            continue;
        double d = fabs(10 * log10((b[i] + 1e-9) / a[i]));
        g.meanDb += d;
        g.worstDb = fmax(g.worstDb, d);
        ++count;
    }
    if (count)
        g.meanDb /= count;
    return g;
}

struct SirenResult {
    int failedFrames = 0;
    std::vector<float> pcm;   // 16-bit units
};

SirenResult SirenDecode(const std::vector<uint8_t>& stream, int frameBytes) {
    SirenResult r;
    const AVCodec* codec = avcodec_find_decoder_by_name("siren");
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx) {
        r.failedFrames = -1;
        return r;
    }
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        r.failedFrames = -1;
        return r;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (size_t at = 0; at + frameBytes <= stream.size(); at += frameBytes) {
        av_new_packet(packet, frameBytes);
        memcpy(packet->data, &stream[at], frameBytes);
        int samples = 0;
        if (avcodec_send_packet(ctx, packet) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const float* p = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    r.pcm.push_back(p[i] * 32768.0f);
                samples += frame->nb_samples;
            }
        }
        if (samples != kFrameSamples)
            ++r.failedFrames;
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <speech.raw>\n", argv[0]);
        return 2;
    }
    std::vector<int16_t> speech = ReadRaw(argv[1]);
    if (speech.size() < 16000) {
        fprintf(stderr, "speech fixture %s missing or short\n", argv[1]);
        return 2;
    }
    struct Signal { const char* name; std::vector<int16_t> pcm; };
    Signal signals[] = {
        {"tone3k", Tone(3000, 10000, 32000)},
        {"chord", Chord(32000)},
        {"sweep", SweepOverNoise(48000)},
        {"speech", speech},
    };
    const double kMeanLimitDb = 3.0;
    int failures = 0, judgedCases = 0;
    printf("%-7s %6s  %-9s %13s %13s  %s\n", "signal", "bit/s", "budget", "siren mean/max", "ours mean/max",
           "siren frames failed");
    for (Signal& s : signals) {
        s.pcm.resize(s.pcm.size() / kFrameSamples * kFrameSamples);
        std::vector<double> input = BandEnergies(std::vector<float>(s.pcm.begin(), s.pcm.end()));
        for (int rate : {16000, 24000, 32000}) {
            for (BudgetRule rule : {kBudgetAllBits, kBudgetStandard}) {
                if (rate == 16000 && rule == kBudgetStandard)
                    continue;   // no difference below 320 bits
                int frameBits = FrameBitsForRate(rate);
                EncoderState enc;
                DecoderState dec;
                InitEncoder(&enc, frameBits, Dct4Plain, rule);
                InitDecoder(&dec, frameBits, Dct4Plain, rule);
                std::vector<uint8_t> stream(s.pcm.size() / kFrameSamples * (frameBits / 8));
                std::vector<float> ours;
                for (size_t f = 0; f < s.pcm.size() / kFrameSamples; ++f) {
                    uint8_t* frame = &stream[f * (frameBits / 8)];
                    EncodeFrame(&enc, &s.pcm[f * kFrameSamples], frame);
                    int16_t pcm[kFrameSamples];
                    DecodeFrame(&dec, frame, pcm);
                    ours.insert(ours.end(), pcm, pcm + kFrameSamples);
                }
                SirenResult siren = SirenDecode(stream, frameBits / 8);
                Agreement a = Compare(input, siren.pcm), b = Compare(input, ours);
                bool judged = rule == kBudgetAllBits;
                bool ok = siren.failedFrames == 0 && a.meanDb < kMeanLimitDb && b.meanDb < kMeanLimitDb;
                printf("%-7s %6d  %-9s %6.2f/%5.2f dB %6.2f/%5.2f dB  %d of %zu%s\n", s.name, rate,
                       rate == 16000 ? "either" : rule == kBudgetAllBits ? "all bits" : "standard", a.meanDb, a.worstDb, b.meanDb,
                       b.worstDb, siren.failedFrames, stream.size() / (frameBits / 8),
                       judged ? (ok ? "" : "  FAILED") : "  (not judged)");
                judgedCases += judged;
                if (judged && !ok)
                    ++failures;
            }
        }
    }
    printf("%d passed, %d failed\n", judgedCases - failures, failures);
    return failures ? 1 : 0;
}
