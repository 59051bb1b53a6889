#include "runtime/storage/base_object.h"

#include "runtime/storage/storage_buf.h"

std::string* CBaseObject::GetHelp(std::string* out) {
    *out = "There is no help for this object.";
    return out;
}

namespace {

// Saves every property of the object into the store, then points the prefix
// at the object's name for the look-up. The prefix is the name before the
// exchange as well, so an object whose exchange keeps the prefix finds its
// keys where SetProperty puts them; one that moves it is looked up alike.
void SaveAll(CBaseObject* object, CStorageBuf* store) {
    store->SetMode(CStorage::kSave);
    std::string name;
    store->SetPrefix(object->GetName(&name)->c_str());
    object->Exchange(store);
    store->SetPrefix(name.c_str());
}

}  // namespace

BOOL CBaseObject::DescribeProperty(const char* key, std::string* out) {
    CStorageBuf store;
    SaveAll(this, &store);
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
    SaveAll(this, &store);
    *out = store.Take(key, false);
    return store.HasValue(key);
}
