/*
 * Spreads one recording over a run of numbered AVI files. WriteFrame asks the inner writer whether
 * a frame still fits, opens the next file when it does not or when the file has grown large, and
 * then passes the frame on. The setters change m_settings, while a running recording uses the copy
 * taken by StartEx, so a change takes effect at the next Start.
 */
#include "client/avi/avi_frame_writer_ex.h"

#include <stdio.h>

#include "client/avi/avi_frame_kinds.h"
#include "runtime/settings/text_utils.h"

namespace {

// Past this many bytes a file is closed at the next frame that can open one.
constexpr LONGLONG kRollBytes = 0x40000000;
// Frames passed on between two clean-ups of the allocator's idle frames.
constexpr LONG kCleanupEvery = 100;

}  // namespace

CAviFrameWriterEx::CAviFrameWriterEx(IFrameAllocator* frameAllocator)
    : m_frameAllocator(frameAllocator), m_writer(frameAllocator) {
    if (m_frameAllocator)
        m_frameAllocator->AddRef();
    CopySettings(DefaultAviWriterSettings(), &m_settings, &m_captionText);
    CopySettings(DefaultAviWriterSettings(), &m_activeSettings, &m_activeCaptionText);
}

CAviFrameWriterEx::~CAviFrameWriterEx() {
    m_writer.Close();
    if (m_frameAllocator)
        m_frameAllocator->Release();
    if (m_fileSink)
        m_fileSink->Release();
}

void CAviFrameWriterEx::CopySettings(const AVI_WRITER_SETTINGS& from, AVI_WRITER_SETTINGS* to, std::string* text) {
    *text = from.captionText ? from.captionText : "";
    *to = from;
    // The settings point into the string's buffer, so the string has to live as long as they do,
    // and a change of text must set the pointer again, as SetCaptionText does.
    to->captionText = text->c_str();
}

void CAviFrameWriterEx::SetQuality(LONG quality) {
    m_settings.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
}

void CAviFrameWriterEx::SetCaptionText(const WCHAR* text) {
    m_captionText = NarrowString(text);
    m_settings.captionText = m_captionText.c_str();
}

void CAviFrameWriterEx::GetCaptionText(BSTR* out) {
    PutWidenedBstr(out, m_captionText);
}

void CAviFrameWriterEx::SetFileSink(IAviFileSink* sink) {
    if (sink == m_fileSink)
        return;
    // The new reference is taken before the old one goes, so a sink kept alive only by the old one
    // survives the change.
    if (sink)
        sink->AddRef();
    if (m_fileSink)
        m_fileSink->Release();
    m_fileSink = sink;
}

BOOL CAviFrameWriterEx::Start(const WCHAR* path) {
    return StartEx(path, &m_settings);
}

BOOL CAviFrameWriterEx::StartEx(const WCHAR* path, const AVI_WRITER_SETTINGS* settings) {
    // Refused before anything changes: a recording already running goes on.
    if (!path || !settings)
        return FALSE;
    m_frameCounter = 0;
    m_fileIndex = 0;
    CopySettings(*settings, &m_activeSettings, &m_activeCaptionText);
    m_path = path;
    return OpenNextFile();
}

BOOL CAviFrameWriterEx::FileNameOf(const std::wstring& path, int index, std::wstring* name) {
    std::wstring drive, folder, base, extension;
    if (!SplitPathW(path.c_str(), &drive, &folder, &base, &extension))
        return FALSE;
    wchar_t suffix[16] = L"";
    // The first file keeps the plain name: gate.avi is followed by gate01.avi and gate02.avi. From
    // 100 on the number grows to three digits.
    if (index > 0)
        swprintf(suffix, 16, L"%02d", index);
    if (extension.empty())
        extension = L".avi";
    *name = drive + folder + base + suffix + extension;
    return TRUE;
}

BOOL CAviFrameWriterEx::OpenNextFile() {
    std::wstring name;
    if (!FileNameOf(m_path, m_fileIndex, &name)) {
        // Nothing is made for a path that cannot be named; the open file
        // of a recording ends here too.
        m_writer.Close();
        return FALSE;
    }
    // Counted before the file is opened, so another try after a failure takes the next name.
    ++m_fileIndex;
    if (m_fileSink) {
        std::string narrow = NarrowString(name.c_str());
        // The sink hears the name before the file is created, so this call does not tell that
        // opening succeeded.
        m_fileSink->OnFileOpened(0, narrow.c_str(), 0, 0);
    }
    m_videoStarted = FALSE;
    return m_writer.Open(name.c_str(), m_activeSettings);
}

BOOL CAviFrameWriterEx::IsCompatible(IFrame* frame) {
    return m_writer.IsCompatible(frame);
}

BOOL CAviFrameWriterEx::WriteFrame(IFrame* frame) {
    int type = frame ? frame->GetMeta()->GetType() : 0;
    // Video and sound that the settings keep out of the file neither roll it
    // nor start its streams.
    bool passedOver = frame && (IsAviVideoType(type) || IsAviSoundType(type)) && !m_writer.IsRecorded(frame);
    if (!passedOver) {
        // This roll cannot wait, so it may fall on a dependent picture. With waitKeyFrame set,
        // such pictures are then skipped until a key frame comes. The roll by size below waits for
        // a suitable frame instead.
        if (!m_writer.IsCompatible(frame)) {
            if (!OpenNextFile())
                return FALSE;
        } else if (frame && m_writer.GetBytesWritten() > kRollBytes &&
                   (IsAviKeyType(type) || (IsAviSoundType(type) && !m_writer.HasVideoStream()))) {
            // A file without video rolls on sound: nothing else would end it.
            if (!OpenNextFile())
                return FALSE;
        }
        if (frame && m_activeSettings.waitKeyFrame && !m_videoStarted && IsAviVideoType(type)) {
            // Skipped pictures report success, since leaving them out is no failure.
            if (!IsAviKeyType(type))
                return TRUE;
            m_videoStarted = TRUE;
        }
    }
    if (m_frameCounter > kCleanupEvery) {
        if (m_frameAllocator)
            m_frameAllocator->Cleanup();
        m_frameCounter = 0;
    } else {
        ++m_frameCounter;
    }
    return m_writer.WriteFrame(frame);
}

// The settings stay, so Start can follow at once, and numbering begins again with the plain name.
void CAviFrameWriterEx::Stop() {
    m_frameCounter = 0;
    m_fileIndex = 0;
    m_writer.Close();
}
