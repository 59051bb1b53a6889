// The owner of a task container hears of posts through this: the container
// calls OnQueueEvent with the code the owner chose, under the container's lock,
// on the posting thread.
#pragma once

#include <windows.h>

class CTaskQueueObserver {
public:
    virtual void STDMETHODCALLTYPE OnQueueEvent(int code) = 0;
};
