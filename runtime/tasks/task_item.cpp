/*
 * Fills, runs and empties the record of one queued call. Copying a record adds no references, so
 * of all its copies just one may be released. Assign asks arg once whether it offers cancel
 * notices; NotifyCancelled fetches the interface again only if that answer was yes.
 */
#include "runtime/tasks/task_item.h"

namespace {

BOOL OffersCancelNotice(IUnknown* arg) {
    if (!arg)
        return FALSE;
    ITaskCancelNotify* notice = nullptr;
    if (FAILED(arg->QueryInterface(IID_ITaskCancelNotify, reinterpret_cast<void**>(&notice))) || !notice)
        return FALSE;
    notice->Release();
    return TRUE;
}

}  // namespace

void NotifyTaskCancelled(IUnknown* arg) {
    if (!arg)
        return;
    ITaskCancelNotify* notice = nullptr;
    if (SUCCEEDED(arg->QueryInterface(IID_ITaskCancelNotify, reinterpret_cast<void**>(&notice))) && notice) {
        notice->OnTaskCancelled();
        notice->Release();
    }
}

void TaskItem::Assign(IUnknown* ctx, LONGLONG k, IUnknown* a, DWORD v5, DWORD v6, DWORD v7, DWORD v8,
                      ICallbackEx* cb) {
    argHasCancelNotice = OffersCancelNotice(a);
    key = k;
    a5 = v5;
    a6 = v6;
    a7 = v7;
    a8 = v8;
    contextRaw = ctx;
    callbackRaw = cb;
    context = ctx;
    arg = a;
    callback = cb;
    if (context)
        context->AddRef();
    if (arg)
        arg->AddRef();
    // Not tested for NULL as the other two are: the containers refuse a NULL callback before they
    // get here.
    callback->AddRef();
}

void TaskItem::Invoke() const {
    callback->Invoke(context, key, arg, a5, a6, a7, a8);
}

void TaskItem::NotifyCancelled() const {
    if (argHasCancelNotice && arg)
        NotifyTaskCancelled(arg);
}

void TaskItem::Release() {
    if (callback)
        callback->Release();
    if (arg)
        arg->Release();
    if (context)
        context->Release();
    // Cleared pointers make a second Release of the same record do nothing.
    callback = nullptr;
    arg = nullptr;
    context = nullptr;
}
