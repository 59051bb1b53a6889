// The property store's abstract side: one typed exchange per kind of value.
// An object's exchange routine describes each of its properties once; in save
// mode the exchanges write value texts and descriptions, in load mode they
// read, check and store values. Full keys are prefix + "." + key.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CStorage {
public:
    enum Mode { kLoad = 0, kSave = 1 };

    CStorage() = default;

    virtual void DeletingDestructor(UINT flags) = 0;
    virtual void SetPrefix(const char* prefix);
    virtual std::string* GetPrefix(std::string* out);
    virtual void Reserved() {}
    // DWORD and WORD values go through ExchangeUInt (WORD limits cut to 16 bits).
    virtual void ExchangeDword(const char* key, DWORD* value, DWORD min, DWORD max, const char* help);
    virtual void ExchangeWord(const char* key, WORD* value, DWORD min, DWORD max, const char* help);
    virtual void ExchangeInt(const char* key, int* value, int min, int max, const char* help) = 0;
    virtual void ExchangeUInt(const char* key, unsigned* value, unsigned min, unsigned max,
                              const char* help) = 0;
    virtual void ExchangeDouble(const char* key, double* value, double min, double max,
                                const char* help) = 0;
    virtual void ExchangeBool(const char* key, BOOL* value, const char* help) = 0;
    virtual void ExchangeString(const char* key, std::string* value, int minLength, int maxLength,
                                const char* help) = 0;
    // Bits 0 .. count - 1 as the index list of the set ones (ExchangeIndexList
    // with max = count); afterwards the word holds exactly the listed bits.
    virtual void ExchangeBitSet(const char* key, DWORD* bits, int count, const char* help);
    virtual void ExchangeIndexList(const char* key, std::vector<DWORD>* list, int max,
                                   const char* help) = 0;
    virtual void ExchangeBinary(const char* key, std::vector<BYTE>* value, const char* help) = 0;
    // The bytes with their length and CRC, scrambled (see protected_bytes.h).
    virtual void ExchangeProtectedBinary(const char* key, std::vector<BYTE>* value,
                                         const char* help) = 0;
    virtual void ExchangeIntArray(const char* key, int* values, int count, int min, int max,
                                  const char* help) = 0;

    Mode GetMode() const { return m_mode; }
    void SetMode(Mode mode) { m_mode = mode; }
    bool IsSaving() const { return m_mode == kSave; }

protected:
    ~CStorage() = default;
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    Mode m_mode = kLoad;
    std::string m_prefix = "unknown";
};
