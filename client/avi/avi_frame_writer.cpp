/*
 * Decides for each frame whether it is recorded, in what form and at which stream position, then
 * hands the bytes to the AVI writer. PlaceVideo and PlaceSound work from the shared start time,
 * time offset and last indexes without changing them, so IsCompatible can ask beforehand what
 * WriteFrame would do. WriteVideo and WriteSound then store the new offset, index and time.
 * Streams are added with the first frame that needs them, and Close resets this state so that each
 * file starts its own time line.
 */
#include "client/avi/avi_frame_writer.h"

#include <string.h>

#include "client/avi/avi_frame_kinds.h"

#include "runtime/frames/frame_utils.h"
#include "runtime/settings/text_utils.h"
#include "runtime/settings/time_utils.h"

namespace {

constexpr LONGLONG kSecond = 10000000;       // 100-ns units
constexpr LONGLONG kJoinDistance = 500000;   // 50 ms: a later block closes up to the one before
// Latest frame time taken: about the year 5250. Later or negative times are
// not times a recording can have.
constexpr LONGLONG kLatestTime = 1LL << 60;
// Positions are handed to the writer as LONG, so this is the last one a frame may take.
constexpr LONGLONG kLastPosition = 0x7FFFFFFF;
constexpr int kMaxSoundRate = 384000;
constexpr int kMaxFrameRate = 1000000;

// The first character lands in the lowest byte: 'M', 'J', 'P', 'G' gives 0x47504A4D.
constexpr DWORD FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
const DWORD kMp4v = FourCc('M', 'P', '4', 'V');
const DWORD kMjpg = FourCc('M', 'J', 'P', 'G');
const DWORD kH264 = FourCc('H', '2', '6', '4');

bool IsPassThroughCodec(int codec) {
    return codec == FRAME_CODEC_MPEG4 || codec == FRAME_CODEC_MJPEG || codec == FRAME_CODEC_H264;
}
DWORD FourccOfCodec(int codec) {
    switch (codec) {
        case FRAME_CODEC_MPEG4: return kMp4v;
        case FRAME_CODEC_MJPEG: return kMjpg;
        case FRAME_CODEC_H264: return kH264;
        default: return 0;
    }
}
int RoundUpEven(int v) {
    return v + (v & 1);
}
// delta x rate / kSecond without overflowing for any delta below kLatestTime
// and rate up to kMaxFrameRate.
LONGLONG ScaleTime(LONGLONG delta, LONGLONG rate) {
    // Whole seconds and the remainder are scaled apart. 2.5 s at rate 25: 25000000 / 10000000 * 25
    // = 50, plus 5000000 * 25 / 10000000 = 12, so 62.
    return delta / kSecond * rate + delta % kSecond * rate / kSecond;
}

// Holds one frame reference for a scope.
class CFrameRef {
public:
    explicit CFrameRef(IFrame* frame = nullptr) : m_frame(frame) {}
    ~CFrameRef() { Reset(nullptr); }
    CFrameRef(const CFrameRef&) = delete;
    CFrameRef& operator=(const CFrameRef&) = delete;
    IFrame* Get() const { return m_frame; }
    // Takes over a reference the caller already owns and drops the one held before. It adds none
    // itself, which is why WriteVideo calls AddRef before it passes its caller's frame.
    void Reset(IFrame* frame) {
        if (m_frame)
            m_frame->Release();
        m_frame = frame;
    }
    IFrame* Detach() {
        IFrame* f = m_frame;
        m_frame = nullptr;
        return f;
    }

private:
    IFrame* m_frame;
};

}  // namespace

AVI_WRITER_SETTINGS DefaultAviWriterSettings() {
    AVI_WRITER_SETTINGS s;
    s.captionEnabled = TRUE;
    s.captionText = "";
    s.waitKeyFrame = TRUE;
    s.reencode = FALSE;
    s.videoEnabled = TRUE;
    s.audioEnabled = FALSE;
    // For both channels -1 stands for no particular one; IsRecorded tests for it.
    s.audioChannel = -1;
    s.videoChannel = -1;
    s.frameRate = 25;
    // Milliseconds: video goes 0.3 s later than sound, so at 25 frames per second the first
    // picture lands on position 7.
    s.videoShift = 300;
    s.quality = 90;
    // A width or height of 0 keeps the picture's own size.
    s.width = 0;
    s.height = 0;
    // Seconds; 0 or less leaves pauses at full length.
    s.maxGap = 2;
    return s;
}

CAviFrameWriter::CAviFrameWriter(IFrameAllocator* allocator)
    : m_allocator(allocator),
      m_settings(DefaultAviWriterSettings()),
      m_videoDecoder(allocator),
      m_videoEncoder(allocator),
      m_soundDecoder(allocator),
      m_captionPainter(allocator) {
    if (m_allocator)
        m_allocator->AddRef();
    SetSettings(DefaultAviWriterSettings());
}

CAviFrameWriter::~CAviFrameWriter() {
    // Close releases the silence frame, which came from the allocator, before the allocator's
    // reference goes.
    Close();
    if (m_allocator)
        m_allocator->Release();
}

void CAviFrameWriter::SetSettings(const AVI_WRITER_SETTINGS& settings) {
    m_captionText = settings.captionText ? settings.captionText : "";
    m_settings = settings;
    // The struct copy brought in the caller's pointer. It is turned to the member's copy, so the
    // caller's string need not outlive the call.
    m_settings.captionText = m_captionText.c_str();
    // The video scale is 1000000 / frameRate: never 0.
    if (m_settings.frameRate < 1)
        m_settings.frameRate = 1;
    if (m_settings.frameRate > kMaxFrameRate)
        m_settings.frameRate = kMaxFrameRate;
}

BOOL CAviFrameWriter::Open(const wchar_t* name, const AVI_WRITER_SETTINGS& settings) {
    // Has to come before SetSettings: Close puts the defaults back and would wipe the new
    // settings.
    Close();
    m_fileName = name ? name : L"";
    SetSettings(settings);
    m_videoEncoder.SetCodec(FRAME_CODEC_MPEG4);
    m_videoEncoder.Flush();
    m_videoEncoder.SetQualityA(m_settings.quality);
    m_videoEncoder.SetQualityB(m_settings.quality);
    m_videoDecoder.Decoder().Reset();
    m_videoDecoder.SetDeinterlace(TRUE);
    return m_writer.Create(m_fileName.c_str());
}

void CAviFrameWriter::Close() {
    // -1 means that no position is taken yet, so the first one free is 0.
    m_lastVideoIndex = -1;
    m_lastSoundIndex = -1;
    m_writer.Close();
    SetSettings(DefaultAviWriterSettings());
    m_lastTime = m_startTime = m_timeOffset = 0;
    m_videoDecoder.Decoder().Reset();
    m_videoEncoder.Flush();
    // The frame was made for this file's sound rate, and the next file may have another.
    if (m_silence) {
        m_silence->Release();
        m_silence = nullptr;
    }
}

bool CAviFrameWriter::IsRecorded(IFrame* frame) const {
    if (!frame)
        return false;
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    // The video switch counts only while no channel is chosen: with videoChannel 2, pictures of
    // channel 2 are recorded even if videoEnabled is off. Sound needs its switch in both cases.
    if (IsAviVideoType(type))
        return (m_settings.videoEnabled && m_settings.videoChannel == -1) ||
               meta->GetChannel() == m_settings.videoChannel;
    if (IsAviSoundType(type))
        return m_settings.audioEnabled &&
               (m_settings.audioChannel == -1 || meta->GetChannel() == m_settings.audioChannel);
    return false;
}

bool CAviFrameWriter::WritesThroughEncoder(IFrame* frame) const {
    // A raw picture has no coded data to pass on, so it is encoded whatever its codec field says.
    return m_settings.reencode || !IsPassThroughCodec(frame->GetMeta()->GetCodec()) ||
           frame->GetMeta()->GetType() == FRAME_TYPE_PICTURE;
}

// Tells the stream's code without encoding anything: Open sets the encoder to MPEG-4, so that is
// what the encoding path delivers.
DWORD CAviFrameWriter::FourccOf(IFrame* frame) const {
    if (WritesThroughEncoder(frame))
        return kMp4v;
    return FourccOfCodec(frame->GetMeta()->GetCodec());
}

// IsCompatible compares this with the stream's size before any decoding, so it has to agree with
// what PreparePicture yields. Unscaled, a 1922 x 1081 picture is rounded to 1922 x 1082 and cut to
// 1920 x 1080.
void CAviFrameWriter::ProducedSize(IFrame* frame, int* width, int* height) const {
    IFrameMeta* meta = frame->GetMeta();
    int w = meta->GetWidth(), h = meta->GetHeight();
    if (!WritesThroughEncoder(frame)) {
        *width = w;
        *height = h;
        return;
    }
    // Decoded pictures come rounded up to even, the scaler rounds the
    // configured size the same way, and the encoder cuts to multiples of 8.
    if (m_settings.width > 0 && m_settings.height > 0) {
        w = m_settings.width;
        h = m_settings.height;
    }
    *width = RoundUpEven(w) / 8 * 8;
    *height = RoundUpEven(h) / 8 * 8;
}

// The offset is the total time cut out so far. With maxGap 2, a last frame at 10 s and a new one
// at 15 s, the 5 s pause adds 4 s to the offset and the frame lands 1 s after the last. A pause of
// exactly 2 s stays as it is. Without a start time there is no earlier frame and so no pause.
LONGLONG CAviFrameWriter::ShortenedOffset(LONGLONG time) const {
    LONGLONG last = m_startTime ? m_lastTime : time;
    if (m_settings.maxGap > 0 && time - last > m_settings.maxGap * kSecond)
        return m_timeOffset + (time - last) - kSecond;
    return m_timeOffset;
}

bool CAviFrameWriter::PlaceVideo(LONGLONG time, Placement* out) const {
    if (time < 0 || time > kLatestTime)
        return false;
    // Before WriteFrame has set a start, as when IsCompatible asks about the first frame, the
    // frame's own time stands in.
    LONGLONG start = m_startTime ? m_startTime : time;
    out->timeOffset = ShortenedOffset(time);
    // videoShift is in milliseconds; 10000 turns it into 100-ns units.
    LONGLONG delta = time + static_cast<LONGLONG>(m_settings.videoShift) * 10000 - out->timeOffset - start;
    LONGLONG position = delta < 0 ? -1 : ScaleTime(delta, m_settings.frameRate);
    // Positions rise strictly. A picture that falls on a taken position or before it moves to the
    // next free one: after position 7, a picture computed at 7 goes to 8, so none replaces
    // another.
    if (position < static_cast<LONGLONG>(m_lastVideoIndex) + 1)
        position = static_cast<LONGLONG>(m_lastVideoIndex) + 1;
    out->position = position;
    out->silence = 0;
    return position <= kLastPosition;
}

bool CAviFrameWriter::PlaceSound(LONGLONG time, int rate, Placement* out) const {
    if (time < 0 || time > kLatestTime || rate <= 0)
        return false;
    LONGLONG start = m_startTime ? m_startTime : time;
    out->timeOffset = ShortenedOffset(time);
    LONGLONG delta = time - out->timeOffset - start;
    LONGLONG last = m_lastSoundIndex;
    LONGLONG position = delta < 0 ? -1 : ScaleTime(delta, rate);
    if (position < last + 1)
        position = last + 1;
    // Small holes are closed instead of filled. At 8000 samples per second with last = 7999, a
    // block computed at 8300 is 301 samples or about 38 ms away and goes to 8000. One computed at
    // 8800 is about 100 ms away, stays there and gets 800 samples of silence before it.
    if ((position - last) * kSecond / rate < kJoinDistance)
        position = last + 1;
    out->position = position;
    out->silence = position - (last + 1);
    return position <= kLastPosition;
}

bool CAviFrameWriter::IsMalformed(IFrame* frame) const {
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    LONGLONG time = meta->GetTime();
    if (time < 0 || time > kLatestTime)
        return true;
    if (IsAviVideoType(type))
        return meta->GetWidth() <= 0 || meta->GetHeight() <= 0 ||
               (!WritesThroughEncoder(frame) && frame->GetSize() <= 0);
    if (IsAviSoundType(type)) {
        // The sample limit is tested before the product, so samples * 2 fits an int. PCM takes two
        // bytes a sample: 160 samples must come as 320 bytes. Compressed sound can be checked for
        // this only after decoding, in WriteSound.
        int samples = meta->GetValueB(), rate = meta->GetValueC();
        return samples < 0 || samples > 0x3FFFFFFF || rate <= 0 || rate > kMaxSoundRate ||
               (type == FRAME_TYPE_PCM && frame->GetSize() != samples * 2);
    }
    return false;
}

BOOL CAviFrameWriter::IsCompatible(IFrame* frame) {
    // Frames that cannot be written at all are refused by WriteFrame; they
    // are no reason for a new file.
    if (!frame || !IsRecorded(frame) || IsMalformed(frame))
        return TRUE;
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    Placement place;
    LONGLONG cost = 0;
    if (IsAviVideoType(type)) {
        if (m_writer.HasVideo()) {
            int w = 0, h = 0;
            // A different code or size needs a new file, because a stream keeps the format of its
            // first picture.
            ProducedSize(frame, &w, &h);
            if (FourccOf(frame) != m_writer.VideoFourcc() || w != m_writer.VideoWidth() ||
                h != m_writer.VideoHeight())
                return FALSE;
        }
        if (!PlaceVideo(meta->GetTime(), &place))
            return TRUE;   // refused by WriteFrame; no reason for a new file
        // A re-encoded picture is at most what the encoder's buffer holds.
        int w = 0, h = 0;
        ProducedSize(frame, &w, &h);
        LONGLONG size = WritesThroughEncoder(frame) ? static_cast<LONGLONG>(w) * h * 2 + 20000 : frame->GetSize();
        cost = m_writer.VideoCost(static_cast<LONG>(place.position), static_cast<int>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF));
    } else if (IsAviSoundType(type)) {
        int rate = meta->GetValueC();
        if (m_writer.HasSound() && rate != m_writer.SoundRate())
            return FALSE;
        if (!PlaceSound(meta->GetTime(), rate, &place))
            return TRUE;
        LONGLONG samples = meta->GetValueB() > 0 ? meta->GetValueB() : 0;
        // Rounded up to match WriteSilence, which writes at most one second per chunk. At rate
        // 8000, 12000 samples of silence take (12000 + 7999) / 8000 = 2 chunks, and each adds its
        // own overhead to the cost.
        LONGLONG silenceChunks = (place.silence + rate - 1) / rate;
        cost = CAviWriter::ChunkCost(samples * 2) + place.silence * 2 + silenceChunks * CAviWriter::ChunkCost(0);
    } else {
        return TRUE;
    }
    // A frame that would carry the file past its limit goes into the next
    // one; an empty file gains nothing from rolling.
    if (m_writer.HasChunks() && m_writer.GetFileBytes() + cost > CAviWriter::MaxFileBytes())
        return FALSE;
    return TRUE;
}

BOOL CAviFrameWriter::WriteFrame(IFrame* frame) {
    if (!IsOpen())
        return FALSE;
    if (!frame)
        return TRUE;
    IFrameMeta* meta = frame->GetMeta();
    int type = meta->GetType();
    // Leaves before the start time is set, so these frames do not start the file's clock.
    if (type == FRAME_TYPE_INDEPENDENT || type == FRAME_TYPE_TEXT)
        return TRUE;
    LONGLONG time = meta->GetTime();
    // Video and sound count from this one instant, which keeps them aligned. A frame sets it even
    // when the settings then pass it over. Time 0 cannot serve, since 0 marks a start not yet set.
    if (m_startTime == 0 && time > 0 && time <= kLatestTime)
        m_startTime = m_lastTime = time;
    if (IsAviVideoType(type))
        return IsRecorded(frame) ? WriteVideo(frame) : TRUE;
    if (IsAviSoundType(type))
        return IsRecorded(frame) ? WriteSound(frame) : TRUE;
    return TRUE;
}

// Returns a reference for the caller to release, or null when decoding, scaling, copying or
// encoding yields no frame.
IFrame* CAviFrameWriter::PreparePicture(IFrame* frame) {
    CFrameRef picture(m_videoDecoder.Decode(frame));
    if (!picture.Get() || picture.Get()->GetMeta()->GetType() != FRAME_TYPE_PICTURE)
        return nullptr;
    if (m_settings.width > 0 && m_settings.height > 0) {
        // The scaled picture is made before Reset releases the one it is made from.
        picture.Reset(ScaleYuvFrame(picture.Get(), m_allocator, m_settings.width, m_settings.height));
        if (!picture.Get())
            return nullptr;
    }
    if (m_settings.captionEnabled) {
        // A decoded picture that came in unscaled is the caller's frame,
        // which others (the display) still show: the caption goes on a copy.
        if (picture.Get() == frame) {
            picture.Reset(CopyFrame(m_allocator, frame));
            if (!picture.Get())
                return nullptr;
        }
        // The result is ignored on purpose of the flow: a picture whose caption cannot be drawn is
        // still encoded.
        Caption(picture.Get());
    }
    return m_videoEncoder.Encode(picture.Get());
}

BOOL CAviFrameWriter::Caption(IFrame* picture) {
    // Uses the picture's own time, not the clock, so the caption shows when the frame was taken.
    std::wstring text = WidenString(FormatTimeAndDate(picture->GetMeta()->GetTime()));
    text += L" ";
    text += WidenString(m_captionText);
    if (!m_captionPainter.Paint(text.c_str()))
        return FALSE;
    CFrameRef overlay(m_captionPainter.MakeFrame());
    if (!overlay.Get())
        return FALSE;
    OverlayYuvFrame(overlay.Get(), picture);
    return TRUE;
}

BOOL CAviFrameWriter::WriteVideo(IFrame* frame) {
    IFrameMeta* in = frame->GetMeta();
    if (in->GetWidth() <= 0 || in->GetHeight() <= 0)
        return FALSE;
    CFrameRef prepared;
    if (!WritesThroughEncoder(frame)) {
        if (frame->GetSize() <= 0 || !frame->GetData())
            return FALSE;
        frame->AddRef();
        prepared.Reset(frame);
    } else {
        prepared.Reset(PreparePicture(frame));
        if (!prepared.Get())
            return FALSE;
    }
    // From here on the prepared frame counts, not the incoming one: its codec, size and time
    // describe the data that is written.
    IFrameMeta* meta = prepared.Get()->GetMeta();
    DWORD fourcc = FourccOfCodec(meta->GetCodec());
    if (!fourcc)
        return FALSE;
    int width = meta->GetWidth(), height = meta->GetHeight();
    // The first picture fixes the stream's format. A later one that differs is refused below, so
    // callers ask IsCompatible first and open a new file.
    if (!m_writer.HasVideo() && !m_writer.AddVideoStream(fourcc, width, height, m_settings.frameRate))
        return FALSE;
    if (fourcc != m_writer.VideoFourcc() || width != m_writer.VideoWidth() || height != m_writer.VideoHeight())
        return FALSE;
    Placement place;
    if (!PlaceVideo(meta->GetTime(), &place))
        return FALSE;
    if (!m_writer.WriteVideo(prepared.Get()->GetData(), prepared.Get()->GetSize(), IsAviKeyType(meta->GetType()),
                             static_cast<LONG>(place.position)))
        return FALSE;
    // Set only after the write went through: a failed picture leaves its position free for the
    // next one.
    m_timeOffset = place.timeOffset;
    m_lastVideoIndex = static_cast<LONG>(place.position);
    m_lastTime = meta->GetTime();
    return TRUE;
}

BOOL CAviFrameWriter::WriteSound(IFrame* frame) {
    CFrameRef pcm(m_soundDecoder.Decode(frame));
    if (!pcm.Get())
        return FALSE;
    IFrameMeta* meta = pcm.Get()->GetMeta();
    int samples = meta->GetValueB(), rate = meta->GetValueC();
    // The block's own description must hold: no samples read beyond its data.
    if (meta->GetType() != FRAME_TYPE_PCM || samples < 0 || samples > 0x3FFFFFFF ||
        pcm.Get()->GetSize() != samples * 2 || rate <= 0 || rate > kMaxSoundRate)
        return FALSE;
    // Counts as handled but moves neither position nor time and opens no stream. The next audible
    // block finds the hole and has it filled with silence, or shortened if it is longer than
    // maxGap.
    if (IsSilentSoundFrame(pcm.Get()))
        return TRUE;
    if (!m_writer.HasSound()) {
        if (!m_writer.AddSoundStream(rate))
            return FALSE;
    }
    if (rate != m_writer.SoundRate())
        return FALSE;
    Placement place;
    // The block's end has to fit as well as its start.
    if (!PlaceSound(meta->GetTime(), rate, &place) || place.position > kLastPosition - samples)
        return FALSE;
    // Silence goes in first because WriteSilence appends at the stream's end, where the block is
    // to follow.
    if (place.silence > 0 && !WriteSilence(place.silence))
        return FALSE;
    m_timeOffset = place.timeOffset;
    // Index of the block's last sample: 160 samples placed at 8000 end at 8159, so the next free
    // one is 8160.
    m_lastSoundIndex = static_cast<LONG>(place.position + samples - 1);
    m_lastTime = meta->GetTime();
    return m_writer.WriteSound(static_cast<LONG>(place.position), samples, pcm.Get()->GetData(),
                               pcm.Get()->GetSize());
}

BOOL CAviFrameWriter::WriteSilence(LONGLONG samples) {
    int rate = m_writer.SoundRate();
    if (!m_silence) {
        m_silence = CreatePcmFrame(m_allocator, 0, 0, rate, rate);
        if (!m_silence)
            return FALSE;
        memset(m_silence->GetData(), 0, static_cast<size_t>(m_silence->GetSize()));
    }
    while (samples > 0) {
        int n = samples < rate ? static_cast<int>(samples) : rate;
        // Asking for the length anew on each pass puts each piece behind the one before.
        if (!m_writer.WriteSound(m_writer.SoundLength(), n, m_silence->GetData(), n * 2))
            return FALSE;
        samples -= n;
    }
    return TRUE;
}
