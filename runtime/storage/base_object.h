// Base of objects that expose their settings as named text properties: the
// object's Exchange describes every property once, and the same routine
// saves, describes and loads them through a CStorageBuf of the call's own.
#pragma once

#include <windows.h>

#include <string>

class CStorage;

class CBaseObject {
public:
    virtual void DeletingDestructor(UINT flags) = 0;
    virtual std::string* GetName(std::string* out) = 0;
    // The description of prefix.key (prefix = GetName); TRUE when the
    // exchange wrote a value under it.
    virtual BOOL DescribeProperty(const char* key, std::string* out);
    virtual std::string* GetHelp(std::string* out);
    // Loads one value text; TRUE when an exchange took it and found it valid.
    virtual BOOL SetProperty(const char* key, const char* value);
    // The saved value text of prefix.key; TRUE when it stands in the store.
    virtual BOOL GetProperty(const char* key, std::string* out);
    virtual void Exchange(CStorage* storage) = 0;

protected:
    CBaseObject() = default;
    ~CBaseObject() = default;
};
