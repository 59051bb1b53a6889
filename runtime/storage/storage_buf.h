// The property store over two in-memory maps (full key -> value text, full
// key -> description) with the text of the load errors. A stack object of one
// call; it has no lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/storage/storage.h"

class CStorageBuf : public CStorage {
public:
    CStorageBuf() = default;
    ~CStorageBuf() = default;

    void DeletingDestructor(UINT flags) override;
    void ExchangeInt(const char* key, int* value, int min, int max, const char* help) override;
    void ExchangeUInt(const char* key, unsigned* value, unsigned min, unsigned max,
                      const char* help) override;
    void ExchangeDouble(const char* key, double* value, double min, double max,
                        const char* help) override;
    void ExchangeBool(const char* key, BOOL* value, const char* help) override;
    void ExchangeString(const char* key, std::string* value, int minLength, int maxLength,
                        const char* help) override;
    void ExchangeIndexList(const char* key, std::vector<DWORD>* list, int max,
                           const char* help) override;
    void ExchangeBinary(const char* key, std::vector<BYTE>* value, const char* help) override;
    void ExchangeProtectedBinary(const char* key, std::vector<BYTE>* value,
                                 const char* help) override;
    void ExchangeIntArray(const char* key, int* values, int count, int min, int max,
                          const char* help) override;

    // All under the full key prefix + "." + key.
    BOOL HasValue(const char* key) const;
    std::string GetDescription(const char* key) const;   // empty when none
    void SetValue(const char* key, const char* text);
    void Put(const char* key, const std::string& text, const std::string& description);
    std::string Take(const char* key, bool remove);
    // Appends " INVALID VALUE " + full key + CR LF to the error text.
    void AddError(const char* key);
    const std::string& GetError() const { return m_error; }

private:
    std::string FullKey(const char* key) const;
    // Load mode: takes the value text out of the store; FALSE when none stands.
    bool TakeForLoad(const char* key, std::string* text);
    template <class T>
    void ExchangeNumber(const char* key, T* value, T min, T max, const char* help,
                        const char* valueFormat, const char* rangeFormat,
                        bool (*parse)(const std::string&, T*));

    std::map<std::string, std::string> m_values;
    std::map<std::string, std::string> m_descriptions;
    std::string m_error;
};
