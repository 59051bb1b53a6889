// Stands between a connection state's socket threads and its camera, inout
// and audio objects: keeps the last value of each report the handlers make
// (and counts the live frames, PTZ messages and sound packets), then hands
// the report on to the object as the state would (where none exists, to the
// state's stand-in that ignores it). A camera's presence is answered from
// the records, so that stream connections open without camera objects; its
// active flag by the camera.
//
// Installs itself in the state on construction and puts the objects back on
// destruction: construct before the socket threads start, destroy after
// they stop.
#pragma once

#include <cstring>
#include <string>

#include "afx/afx_sync.h"
#include "engine/audio/audio_reports.h"
#include "engine/camera/camera_reports.h"
#include "engine/inout/inout_reports.h"
#include "engine/server/appc_core_connection_state.h"

class CRecordingReports {
public:
    struct CameraRecord {
        int present = 0;
        int streamState = 0;   // 0 no stream connection, 1 connecting, 2 logged in, 3 failed
        int statusA = 0, statusB = 1, statusC = 0, statusD = 0;
        std::string name;
        DWORD infoFlags = 0;   // flags of the last camera info; bits 0..2 are the dome's
        int domeValue = 0;
        int ptzDone = 0;       // PTZ-done messages for this camera
        BYTE ptzAvailable[18] = {};   // bit i: command i (0..141) available
        int ptzNames = 0;      // command-name records received
        int liveFrames = 0;    // live frame messages handed to the camera
        LONGLONG liveBytes = 0;
    };
    struct InputRecord {
        int present = 0, alarm = 0, active = 0;
        std::string name;
        LONGLONG values[10] = {};
    };
    struct OutputRecord {
        int present = 0, on = 0;
        std::string name;
    };
    struct AudioRecord {
        int present = 0, statusA = 0, statusB = 0;
        std::string name;
    };

    explicit CRecordingReports(CAppcCoreConnectionState& state)
        : m_state(state), m_cameras(this, state.CameraReports()), m_inout(this, state.InoutReports()),
          m_audio(this, state.AudioReports()) {
        state.SetReports(&m_cameras, &m_inout, &m_audio);
    }
    ~CRecordingReports() { m_state.SetReports(nullptr, nullptr, nullptr); }
    CRecordingReports(const CRecordingReports&) = delete;
    CRecordingReports& operator=(const CRecordingReports&) = delete;

    // Copies of the records; an index outside 0..31 gives a record with its
    // initial values.
    CameraRecord Camera(int i) { return Read(m_cameraRecords, i); }
    InputRecord Input(int i) { return Read(m_inputRecords, i); }
    OutputRecord Output(int i) { return Read(m_outputRecords, i); }
    AudioRecord Audio(int i) { return Read(m_audioRecords, i); }
    int AudioPackets() {
        CCriticalSectionLock hold(m_lock);
        return m_audioPackets;
    }

    // Every record back to its initial value (not the objects).
    void Reset() {
        CCriticalSectionLock hold(m_lock);
        for (auto& r : m_cameraRecords) r = CameraRecord();
        for (auto& r : m_inputRecords) r = InputRecord();
        for (auto& r : m_outputRecords) r = OutputRecord();
        for (auto& r : m_audioRecords) r = AudioRecord();
        m_audioPackets = 0;
    }

private:
    template <class Record, size_t N>
    Record Read(Record (&records)[N], int i) {
        if (i < 0 || i >= static_cast<int>(N)) return Record();
        CCriticalSectionLock hold(m_lock);
        return records[i];
    }
    // Changes record i under the lock; an index outside 0..31 changes nothing.
    template <class Record, size_t N, class Change>
    void Update(Record (&records)[N], int i, Change change) {
        if (i < 0 || i >= static_cast<int>(N)) return;
        CCriticalSectionLock hold(m_lock);
        change(records[i]);
    }
    // Field `field` of record i to value, under the lock; an index outside
    // 0..31 changes nothing.
    template <class Record, size_t N, class T>
    void Set(Record (&records)[N], int i, T Record::*field, const T& value) {
        Update(records, i, [&](Record& r) { r.*field = value; });
    }
    // Bit i of mask to field `bit` of record i, under the lock.
    template <class Record, size_t N>
    void SetBits(Record (&records)[N], int Record::*bit, DWORD mask) {
        CCriticalSectionLock hold(m_lock);
        for (size_t i = 0; i < N; ++i) records[i].*bit = static_cast<int>((mask >> i) & 1);
    }

    // One interface's recorder: its owner's records, then the next taker.
    template <class Reports>
    class CLink : public Reports {
    public:
        CLink(CRecordingReports* owner, Reports& next) : m_owner(*owner), m_next(next) {}

    protected:
        CRecordingReports& m_owner;
        Reports& m_next;
    };

    class CCameras final : public CLink<ICameraReports> {
    public:
        using CLink::CLink;
        void SetPresentMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_cameraRecords, &CameraRecord::present, mask);
            m_next.SetPresentMask(mask);
        }
        bool IsCameraPresent(int camera) override { return m_owner.Camera(camera).present != 0; }
        int GetCameraActive(int camera) override { return m_next.GetCameraActive(camera); }
        void SetStreamState(int camera, int code) override {
            m_owner.Set(m_owner.m_cameraRecords, camera, &CameraRecord::streamState, code);
            m_next.SetStreamState(camera, code);
        }
        bool OnCameraInfo(int camera, DWORD flags, const std::string& name) override {
            m_owner.Update(m_owner.m_cameraRecords, camera, [&](CameraRecord& r) {
                r.name = name;
                r.infoFlags = flags;
                r.statusD = (flags >> 3) & 1;
            });
            return m_next.OnCameraInfo(camera, flags, name);
        }
        void OnStatusMasks(DWORD maskA, DWORD maskB, DWORD maskC) override {
            {
                CCriticalSectionLock hold(m_owner.m_lock);
                for (int i = 0; i < 32; ++i) {
                    CameraRecord& r = m_owner.m_cameraRecords[i];
                    r.statusA = (maskA >> i) & 1;
                    r.statusB = (maskB >> i) & 1;
                    r.statusC = (maskC >> i) & 1;
                }
            }
            m_next.OnStatusMasks(maskA, maskB, maskC);
        }
        void OnStatusDEvent(int camera, int value) override {
            m_owner.Set(m_owner.m_cameraRecords, camera, &CameraRecord::statusD, value);
            m_next.OnStatusDEvent(camera, value);
        }
        void OnDomeStateEvent(int camera, int value) override {
            m_owner.Set(m_owner.m_cameraRecords, camera, &CameraRecord::domeValue, value);
            m_next.OnDomeStateEvent(camera, value);
        }
        void OnPtzDone(int camera) override {
            m_owner.Update(m_owner.m_cameraRecords, camera, [](CameraRecord& r) { ++r.ptzDone; });
            m_next.OnPtzDone(camera);
        }
        void OnPtzAvailable(int camera, const BYTE* bits, int length) override {
            if (bits) {
                m_owner.Update(m_owner.m_cameraRecords, camera, [&](CameraRecord& r) {
                    std::memset(r.ptzAvailable, 0, sizeof(r.ptzAvailable));
                    for (int code = 0; code < 142 && code / 8 < length; ++code)
                        if (bits[code / 8] & (1 << (code % 8))) r.ptzAvailable[code / 8] |= BYTE(1 << (code % 8));
                });
            }
            m_next.OnPtzAvailable(camera, bits, length);
        }
        void OnPtzName(int camera, int code, int value, const std::wstring& name) override {
            if (code >= 0 && code <= 141) {
                m_owner.Update(m_owner.m_cameraRecords, camera, [&](CameraRecord& r) {
                    ++r.ptzNames;
                    r.ptzAvailable[code / 8] |= BYTE(1 << (code % 8));
                });
            }
            m_next.OnPtzName(camera, code, value, name);
        }
        void OnLiveFrame(int camera, const BYTE* payload, int length) override {
            m_owner.Update(m_owner.m_cameraRecords, camera, [&](CameraRecord& r) {
                ++r.liveFrames;
                r.liveBytes += length;
            });
            m_next.OnLiveFrame(camera, payload, length);
        }
    };

    class CInout final : public CLink<IInoutReports> {
    public:
        using CLink::CLink;
        void SetInputPresentMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_inputRecords, &InputRecord::present, mask);
            m_next.SetInputPresentMask(mask);
        }
        void SetOutputPresentMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_outputRecords, &OutputRecord::present, mask);
            m_next.SetOutputPresentMask(mask);
        }
        void SetInputAlarmMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_inputRecords, &InputRecord::alarm, mask);
            m_next.SetInputAlarmMask(mask);
        }
        void SetOutputOnMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_outputRecords, &OutputRecord::on, mask);
            m_next.SetOutputOnMask(mask);
        }
        void SetInputName(int input, const std::string& name) override {
            m_owner.Set(m_owner.m_inputRecords, input, &InputRecord::name, name);
            m_next.SetInputName(input, name);
        }
        void SetOutputName(int output, const std::string& name) override {
            m_owner.Set(m_owner.m_outputRecords, output, &OutputRecord::name, name);
            m_next.SetOutputName(output, name);
        }
        void SetInputActive(int input, int active) override {
            m_owner.Set(m_owner.m_inputRecords, input, &InputRecord::active, active);
            m_next.SetInputActive(input, active);
        }
        void SetInputAlarm(int input, int alarm) override {
            m_owner.Set(m_owner.m_inputRecords, input, &InputRecord::alarm, alarm);
            m_next.SetInputAlarm(input, alarm);
        }
        void SetOutputOn(int output, int on) override {
            m_owner.Set(m_owner.m_outputRecords, output, &OutputRecord::on, on);
            m_next.SetOutputOn(output, on);
        }
        void SetInputValues(int input, const LONGLONG values[10]) override {
            m_owner.Update(m_owner.m_inputRecords, input, [&](InputRecord& r) {
                for (int i = 0; i < 10; ++i) r.values[i] = values[i];
            });
            m_next.SetInputValues(input, values);
        }
    };

    class CAudio final : public CLink<IAudioReports> {
    public:
        using CLink::CLink;
        void SetPresentMask(DWORD mask) override {
            m_owner.SetBits(m_owner.m_audioRecords, &AudioRecord::present, mask);
            m_next.SetPresentMask(mask);
        }
        void SetChannelName(int channel, const std::string& name) override {
            m_owner.Set(m_owner.m_audioRecords, channel, &AudioRecord::name, name);
            m_next.SetChannelName(channel, name);
        }
        void SetChannelStatus(int channel, int a, int b) override {
            m_owner.Update(m_owner.m_audioRecords, channel, [&](AudioRecord& r) {
                r.statusA = a;
                r.statusB = b;
            });
            m_next.SetChannelStatus(channel, a, b);
        }
        void OnAudioData(const BYTE* payload, int length) override {
            {
                CCriticalSectionLock hold(m_owner.m_lock);
                ++m_owner.m_audioPackets;
            }
            m_next.OnAudioData(payload, length);
        }
    };

    CAppcCoreConnectionState& m_state;
    CCriticalSection m_lock;   // guards the records
    CameraRecord m_cameraRecords[32];
    InputRecord m_inputRecords[32];
    OutputRecord m_outputRecords[32];
    AudioRecord m_audioRecords[32];
    int m_audioPackets = 0;
    CCameras m_cameras;
    CInout m_inout;
    CAudio m_audio;
};
