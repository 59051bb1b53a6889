#include "runtime/base_object.h"

#include "runtime/storage_buf.h"

std::string* CBaseObject::GetHelp(std::string* out) {
    *out = "There is no help for this object.";
    return out;
}

// The prefix is the object's name before the exchange as well as after it,
// so an object whose exchange keeps the prefix finds its keys where
// SetProperty puts them; one that moves the prefix is looked up the same way.
BOOL CBaseObject::DescribeProperty(const char* key, std::string* out) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    std::string name;
    store.SetPrefix(GetName(&name)->c_str());
    Exchange(&store);
    store.SetPrefix(name.c_str());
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
    store.SetPrefix(name.c_str());
    return store.GetError().empty() && !store.HasValue(key);
}

BOOL CBaseObject::GetProperty(const char* key, std::string* out) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    std::string name;
    store.SetPrefix(GetName(&name)->c_str());
    Exchange(&store);
    store.SetPrefix(name.c_str());
    *out = store.Take(key, false);
    return store.HasValue(key);
}
