// Our sample JPEG decoder (built by the host compiler) next to libjpeg-turbo,
// an independent decoder, on the same pictures:
//
//   jpeg_turbo_compare make DIR            writes the picture set into DIR
//   jpeg_turbo_compare check DIR [FILE...] decodes every picture with both and
//                                          fails when a 4:2:0 sample differs
//                                          by more than 1 level
//   jpeg_turbo_compare bench SECONDS RUNS FILE...
//                                          libjpeg-turbo's decode time in ms
//                                          (one thread, to its component
//                                          planes, median of RUNS) per file,
//                                          and ours built natively
//
// The set: the intake benchmark's picture (our encoder, 704 x 576, quality
// 75) and textured pictures that libjpeg-turbo encodes at quality 75 and 90,
// in 4:2:0, 4:2:2, 4:4:4, grey, progressive, with restart markers and at an
// odd size.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>
#include <vector>

#include "plugins/video_mjpeg/jpeg_decoder.h"
#include "plugins/video_mjpeg/jpeg_encoder.h"

#include "native_util.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

// libjpeg reports errors through a callback that must not return.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    static void Exit(j_common_ptr info) {
        longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
    }
    // Makes `info` report to this trap (the caller then sets the jump).
    template <class Info>
    void Catch(Info& info) {
        info.err = jpeg_std_error(&mgr);
        mgr.error_exit = Exit;
    }
};

// 4:2:0 planes of a picture, tightly packed.
struct Yuv420 {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    void Resize(int w, int h) {
        width = w;
        height = h;
        y.assign(static_cast<size_t>(w) * h, 0);
        u.assign(static_cast<size_t>(w / 2) * (h / 2), 0);
        v.assign(u.size(), 0);
    }
};

// A picture with edges, gradients and fine noise, so every frequency of the
// transform carries energy: RGB, row by row.
std::vector<uint8_t> Texture(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                double noise = static_cast<int>((seed >> 16) & 63) - 32;
                double v = 128 + 50 * std::sin(x * (0.05 + 0.02 * c) + y * 0.03) +
                           30 * std::sin(x * y * 0.0004 + c) + noise;
                if (((x / 37) + (y / 23)) % 3 == c)
                    v += 45;   // hard edges
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::min(255.0, std::max(0.0, v)));
            }
        }
    }
    return rgb;
}

struct TurboOptions {
    int quality = 75;
    int h = 2, v = 2;   // luma sampling factors
    bool grey = false;
    bool progressive = false;
    int restart = 0;    // MCUs per interval
};

std::vector<uint8_t> TurboEncode(const std::vector<uint8_t>& rgb, int width, int height, const TurboOptions& o) {
    jpeg_compress_struct info;
    ErrorTrap trap;
    trap.Catch(info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> result;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, o.quality, TRUE);
    if (o.grey) {
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    } else {
        info.comp_info[0].h_samp_factor = o.h;
        info.comp_info[0].v_samp_factor = o.v;
    }
    if (o.progressive)
        jpeg_simple_progression(&info);
    info.restart_interval = o.restart;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    result.assign(out, out + size);
    jpeg_destroy_compress(&info);
    free(out);
    return result;
}

// After the caller's setjmp: reads the header and starts a decode to raw
// component planes with the integer transform.
void StartRawDecode(jpeg_decompress_struct& info, const std::vector<uint8_t>& jpeg) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.raw_data_out = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
}

// libjpeg-turbo's decode as raw component planes (its integer transform, no
// colour conversion or upsampling), then to 4:2:0 the way our decoder does it:
// each output sample averages the component samples covering its area, the
// last column and row repeating beyond the picture.
bool TurboDecode(const std::vector<uint8_t>& jpeg, Yuv420* out) {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    trap.Catch(info);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    StartRawDecode(info, jpeg);
    const int count = info.num_components;
    int hMax = info.max_h_samp_factor, vMax = info.max_v_samp_factor;
    struct Plane {
        int width, height, stride, v;
        std::vector<uint8_t> samples;
    } planes[3];
    int mcuRows = (info.image_height + 8 * vMax - 1) / (8 * vMax);
    for (int c = 0; c < count; ++c) {
        jpeg_component_info& ci = info.comp_info[c];
        Plane& p = planes[c];
        p.width = (info.image_width * ci.h_samp_factor + hMax - 1) / hMax;
        p.height = (info.image_height * ci.v_samp_factor + vMax - 1) / vMax;
        p.stride = ci.width_in_blocks * 8 + 64;
        p.v = ci.v_samp_factor;
        p.samples.assign(static_cast<size_t>(p.stride) * mcuRows * ci.v_samp_factor * 8, 0);
    }
    while (info.output_scanline < info.output_height) {
        int mcuRow = info.output_scanline / (8 * vMax);
        std::vector<JSAMPROW> rows[3];
        JSAMPARRAY arrays[3];
        for (int c = 0; c < count; ++c) {
            Plane& p = planes[c];
            for (int r = 0; r < p.v * 8; ++r)
                rows[c].push_back(&p.samples[static_cast<size_t>(mcuRow * p.v * 8 + r) * p.stride]);
            arrays[c] = rows[c].data();
        }
        if (jpeg_read_raw_data(&info, arrays, vMax * 8) == 0)
            break;
    }
    int width = info.image_width, height = info.image_height;
    int hs[3] = {}, vs[3] = {};
    for (int c = 0; c < count; ++c) {
        hs[c] = info.comp_info[c].h_samp_factor;
        vs[c] = info.comp_info[c].v_samp_factor;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    int evenW = (width + 1) & ~1, evenH = (height + 1) & ~1;
    out->Resize(evenW, evenH);
    uint8_t* targets[3] = {out->y.data(), out->u.data(), out->v.data()};
    for (int plane = 0; plane < 3; ++plane) {
        int unit = plane ? 2 : 1, outW = evenW / unit, outH = evenH / unit;
        if (plane && count == 1) {
            std::fill(out->u.begin(), out->u.end(), 128);
            std::fill(out->v.begin(), out->v.end(), 128);
            break;
        }
        const Plane& p = planes[plane];
        int h = hs[plane], v = vs[plane];
        if (count == 1)
            h = v = hMax = vMax = 1;
        auto range = [&](int o, int factor, int maxFactor, int limit, int* a, int* b) {
            int lo = std::min(o * unit * factor / maxFactor, limit - 1);
            int hi = std::min(std::max(((o + 1) * unit * factor + maxFactor - 1) / maxFactor, lo + 1), limit);
            *a = lo;
            *b = std::max(hi, lo + 1);
        };
        for (int y = 0; y < outH; ++y) {
            int y0, y1;
            range(y, v, vMax, p.height, &y0, &y1);
            for (int x = 0; x < outW; ++x) {
                int x0, x1;
                range(x, h, hMax, p.width, &x0, &x1);
                int sum = 0;
                for (int sy = y0; sy < y1; ++sy) {
                    for (int sx = x0; sx < x1; ++sx)
                        sum += p.samples[static_cast<size_t>(sy) * p.stride + sx];
                }
                int n = (y1 - y0) * (x1 - x0);
                targets[plane][static_cast<size_t>(y) * outW + x] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
    }
    return true;
}

bool OurDecode(CJpegDecoder& decoder, const std::vector<uint8_t>& jpeg, Yuv420* out) {
    if (!decoder.Decode(jpeg.data(), static_cast<int>(jpeg.size())))
        return false;
    int evenW = (decoder.Width() + 1) & ~1, evenH = (decoder.Height() + 1) & ~1;
    out->Resize(evenW, evenH);
    uint8_t* planes[3] = {out->y.data(), out->u.data(), out->v.data()};
    int steps[3] = {evenW, evenW / 2, evenW / 2};
    decoder.ToYuv420(planes, steps, evenW, evenH);
    return true;
}

// The intake benchmark's picture: background 90, a 16 x 16 square of 230 at
// the place of frame 5, chroma in two bands.
std::vector<uint8_t> IntakePicture() {
    const int w = 704, h = 576, frame = 5;
    std::vector<uint8_t> y(w * h, 90), u((w / 2) * (h / 2)), v(u.size());
    int sx = (frame * 8) % (w - 16), sy = (frame * 4) % (h - 16) / 8 * 8;
    for (int row = 0; row < 16; ++row)
        memset(&y[(sy + row) * w + sx], 230, 16);
    for (int row = 0; row < h / 2; ++row) {
        memset(&u[row * (w / 2)], row < h / 4 ? 60 : 180, w / 2);
        memset(&v[row * (w / 2)], row < h / 4 ? 200 : 100, w / 2);
    }
    CJpegEncoder encoder;
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {w, w / 2, w / 2};
    if (!encoder.Encode(planes, steps, w, h))
        return {};
    return encoder.Output();
}

int Make(const std::string& dir) {
    struct Item {
        const char* name;
        int width, height;
        TurboOptions options;
    } items[] = {
        {"texture_q75.jpg", 704, 576, {75}},
        {"texture_q90.jpg", 704, 576, {90}},
        {"texture_1080_q75.jpg", 1920, 1080, {75}},
        {"texture_422.jpg", 352, 288, {85, 2, 1}},
        {"texture_444.jpg", 352, 288, {85, 1, 1}},
        {"texture_grey.jpg", 352, 288, {85, 1, 1, true}},
        {"texture_progressive.jpg", 704, 576, {80, 2, 2, false, true}},
        {"texture_restart.jpg", 352, 288, {75, 2, 2, false, false, 5}},
        {"texture_odd.jpg", 351, 289, {90}},
        {"texture_q20.jpg", 352, 288, {20}},
    };
    for (const Item& item : items) {
        std::vector<uint8_t> jpeg = TurboEncode(Texture(item.width, item.height), item.width, item.height, item.options);
        if (jpeg.empty() || !WriteFile(dir + "/" + item.name, jpeg)) {
            fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), item.name);
            return 1;
        }
    }
    if (!WriteFile(dir + "/intake.jpg", IntakePicture())) {
        fprintf(stderr, "cannot write %s/intake.jpg\n", dir.c_str());
        return 1;
    }
    return 0;
}

// Largest difference of two 4:2:0 pictures, and how many samples differ.
int Compare(const Yuv420& a, const Yuv420& b, long* differing) {
    int worst = 0;
    *differing = 0;
    const std::vector<uint8_t>* pa[3] = {&a.y, &a.u, &a.v};
    const std::vector<uint8_t>* pb[3] = {&b.y, &b.u, &b.v};
    for (int p = 0; p < 3; ++p) {
        for (size_t i = 0; i < pa[p]->size(); ++i) {
            int d = std::abs((*pa[p])[i] - (*pb[p])[i]);
            worst = std::max(worst, d);
            *differing += d != 0;
        }
    }
    return worst;
}

int Check(const std::vector<std::string>& files) {
    int failures = 0;
    CJpegDecoder decoder;
    for (const std::string& file : files) {
        std::vector<uint8_t> jpeg = ReadFile(file.c_str());
        Yuv420 ours, theirs;
        if (jpeg.empty() || !TurboDecode(jpeg, &theirs)) {
            printf("FAIL %s: libjpeg-turbo cannot read it\n", file.c_str());
            ++failures;
            continue;
        }
        if (!OurDecode(decoder, jpeg, &ours)) {
            printf("FAIL %s: our decoder refused it\n", file.c_str());
            ++failures;
            continue;
        }
        if (ours.width != theirs.width || ours.height != theirs.height) {
            printf("FAIL %s: %dx%d against %dx%d\n", file.c_str(), ours.width, ours.height, theirs.width,
                   theirs.height);
            ++failures;
            continue;
        }
        long differing = 0;
        int worst = Compare(ours, theirs, &differing);
        size_t total = ours.y.size() + ours.u.size() * 2;
        printf("%s %s: %dx%d, largest difference %d, %ld of %zu samples differ\n", worst <= 1 ? "ok  " : "FAIL",
               file.c_str(), ours.width, ours.height, worst, differing, total);
        failures += worst > 1;
    }
    return failures ? 1 : 0;
}

// Median of `runs` timings of `call`, in ms, each timing about `seconds`
// long.
template <class F>
double MedianMs(F call, double seconds, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        int n = 0;
        double start = Now(), elapsed = 0;
        do {
            call();
            ++n;
            elapsed = Now() - start;
        } while (elapsed < seconds);
        times.push_back(elapsed * 1000 / n);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int Bench(double seconds, int runs, const std::vector<std::string>& files) {
    CJpegDecoder decoder;
    for (const std::string& file : files) {
        std::vector<uint8_t> jpeg = ReadFile(file.c_str());
        Yuv420 planes;
        if (jpeg.empty() || !TurboDecode(jpeg, &planes)) {
            printf("# %s: cannot decode\n", file.c_str());
            continue;
        }
        const char* base = strrchr(file.c_str(), '/');
        base = base ? base + 1 : file.c_str();
        // libjpeg-turbo straight to its component planes, the fastest way it
        // has to 4:2:0 for 4:2:0 files.
        std::vector<uint8_t> buffer(static_cast<size_t>(planes.width + 64) * (planes.height + 32) * 2);
        auto turbo = [&] {
            jpeg_decompress_struct info;
            ErrorTrap trap;
            trap.Catch(info);
            if (setjmp(trap.jump)) {
                jpeg_destroy_decompress(&info);
                return;
            }
            StartRawDecode(info, jpeg);
            int vMax = info.max_v_samp_factor;
            int stride = planes.width + 64;
            while (info.output_scanline < info.output_height) {
                JSAMPROW rows[3][32];
                JSAMPARRAY arrays[3];
                for (int c = 0; c < info.num_components; ++c) {
                    int lines = info.comp_info[c].v_samp_factor * 8;
                    for (int r = 0; r < lines; ++r)
                        rows[c][r] = &buffer[(static_cast<size_t>(c) * 16 + r) * stride];
                    arrays[c] = rows[c];
                }
                if (jpeg_read_raw_data(&info, arrays, vMax * 8) == 0)
                    break;
            }
            jpeg_finish_decompress(&info);
            jpeg_destroy_decompress(&info);
        };
        Yuv420 ours;
        auto native = [&] { OurDecode(decoder, jpeg, &ours); };
        printf("libjpeg-turbo:%s %.3f\n", base, MedianMs(turbo, seconds, runs));
        printf("native-ours:%s %.3f\n", base, MedianMs(native, seconds, runs));
        fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3)
        return Make(argv[2]);
    if (mode == "check" && argc >= 3) {
        std::vector<std::string> files;
        for (const char* name : {"intake.jpg", "texture_q75.jpg", "texture_q90.jpg", "texture_1080_q75.jpg",
                                 "texture_422.jpg", "texture_444.jpg", "texture_grey.jpg", "texture_progressive.jpg",
                                 "texture_restart.jpg", "texture_odd.jpg", "texture_q20.jpg"})
            files.push_back(std::string(argv[2]) + "/" + name);
        for (int i = 3; i < argc; ++i)
            files.push_back(argv[i]);
        return Check(files);
    }
    if (mode == "bench" && argc >= 5) {
        std::vector<std::string> files(argv + 4, argv + argc);
        return Bench(atof(argv[2]), std::max(1, atoi(argv[3])), files);
    }
    fprintf(stderr, "usage: jpeg_turbo_compare make DIR | check DIR [FILE...] | bench SECONDS RUNS FILE...\n");
    return 2;
}
