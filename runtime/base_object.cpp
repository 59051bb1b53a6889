#include "runtime/base_object.h"

#include "runtime/storage_buf.h"

std::string* CBaseObject::GetHelp(std::string* out) {
    *out = "There is no help for this object.";
    return out;
}

BOOL CBaseObject::DescribeProperty(const char* key, std::string* out) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    Exchange(&store);
    std::string name;
    store.SetPrefix(GetName(&name)->c_str());
    *out = store.GetDescription(key);
    return store.HasValue(key);
}

BOOL CBaseObject::SetProperty(const char* key, const char* value) {
    CStorageBuf store;
    store.SetMode(CStorage::kLoad);
    std::string name;
    store.SetPrefix(GetName(&name)->c_str());
    store.SetValue(key, value);
    Exchange(&store);
    // The exchange may have moved the prefix; look the key up where it was set.
    store.SetPrefix(name.c_str());
    return store.GetError().empty() && !store.HasValue(key);
}

BOOL CBaseObject::GetProperty(const char* key, std::string* out) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    Exchange(&store);
    std::string name;
    store.SetPrefix(GetName(&name)->c_str());
    *out = store.Take(key, false);
    return store.HasValue(key);
}
