// One camera stream-parameter record: what the camera asks the server to
// send for one view mode. A value record of six ints in this order; every
// setter clamps to the field's range.
#pragma once

struct StreamSize {
    int width;
    int height;
};

class CStreamParams {
public:
    // Size code 0 (no limit) stands for this size.
    static const int kUnlimited = 32000;

    int level = 0;      // 0..4, sent through the camera's level table
    int sizeCode = 0;   // 0..6: 0 no limit, 1 the size the views need, 2..6 fixed sizes
    int value2 = 1;     // 0..50
    int value3 = 0;     // 0 or more
    int value4 = 95;    // 0..100
    int value5 = 95;    // 0..100

    void SetLevel(int v) { level = Clamp(v, 4); }
    void SetSizeCode(int v) { sizeCode = Clamp(v, 6); }
    void SetValue2(int v) { value2 = Clamp(v, 50); }
    void SetValue3(int v) { value3 = v < 0 ? 0 : v; }
    void SetValue4(int v) { value4 = Clamp(v, 100); }
    void SetValue5(int v) { value5 = Clamp(v, 100); }

    void Copy(const CStreamParams& other) { *this = other; }
    bool Differs(const CStreamParams& other) const;

private:
    static int Clamp(int v, int maximum) { return v < 0 ? 0 : (v > maximum ? maximum : v); }
};

// Picture size of a fixed size code: 2 -> 160 x 120, 3 -> 320 x 240,
// 4 -> 640 x 240 (half height), 5 -> 640 x 480, 6 -> 1024 x 768; every other
// code, 0 and 1 among them, -> 32000 x 32000.
StreamSize StreamSizeFromCode(int code);
