// What the socket threads' handlers report about a server's inputs and
// outputs, each report handed straight to the object it describes: the
// inout node (CAppcCoreInout) implements it; tests of the socket threads put
// a recorder in front of it. An index outside 0..31 changes nothing.
//
// Called on the video and control socket threads.
#pragma once

#include <windows.h>

#include <string>

class IInoutReports {
public:
    // Bit i of a mask (1 set, 0 clear) to object i.
    virtual void SetInputPresentMask(DWORD mask) = 0;
    virtual void SetOutputPresentMask(DWORD mask) = 0;
    virtual void SetInputAlarmMask(DWORD mask) = 0;
    virtual void SetOutputOnMask(DWORD mask) = 0;
    virtual void SetInputName(int input, const std::string& name) = 0;
    virtual void SetOutputName(int output, const std::string& name) = 0;
    virtual void SetInputActive(int input, int active) = 0;
    virtual void SetInputAlarm(int input, int alarm) = 0;
    virtual void SetOutputOn(int output, int on) = 0;
    virtual void SetInputValues(int input, const LONGLONG values[10]) = 0;

protected:
    IInoutReports() = default;
    ~IInoutReports() = default;
};
