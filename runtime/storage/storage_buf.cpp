#include "runtime/storage/storage_buf.h"

#include <algorithm>

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "runtime/app/object_block.h"
#include "runtime/storage/protected_bytes.h"
#include "runtime/settings/text_utils.h"

namespace {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

const char* HelpText(const char* help) {
    return help ? help : "";
}

bool IsBlank(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// One decimal number as " %d " or " %u " reads it: blanks, an optional sign
// (none for unsigned), digits; the rest of the text is not looked at. Values
// outside the type's range are refused rather than wrapped into it.
bool ParseDecimal(const char* text, bool isSigned, long long* value) {
    const char* p = text;
    while (*p && IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        if (negative && !isSigned)
            return false;
        ++p;
    }
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    const long long limit = isSigned ? (negative ? 2147483648LL : 2147483647LL) : 4294967295LL;
    long long result = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
        result = result * 10 + (*p - '0');
        if (result > limit)
            return false;
    }
    *value = negative ? -result : result;
    return true;
}

bool ParseInt(const std::string& text, int* value) {
    long long parsed;
    if (!ParseDecimal(text.c_str(), true, &parsed))
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool ParseUInt(const std::string& text, unsigned* value) {
    long long parsed;
    if (!ParseDecimal(text.c_str(), false, &parsed))
        return false;
    *value = static_cast<unsigned>(parsed);
    return true;
}

// One floating-point number with blanks around it.
bool ParseDouble(const std::string& text, double* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    double parsed = strtod(start, &end);
    if (end == start)
        return false;
    while (*end && IsBlank(*end))
        ++end;
    if (*end)
        return false;
    *value = parsed;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hex digits per byte, nothing else.
bool ParseHex(const std::string& text, std::vector<BYTE>* bytes) {
    if (text.size() % 2 != 0)
        return false;
    std::vector<BYTE> parsed(text.size() / 2);
    for (size_t i = 0; i < parsed.size(); ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        parsed[i] = static_cast<BYTE>(high * 16 + low);
    }
    bytes->swap(parsed);
    return true;
}

std::string ToHex(const std::vector<BYTE>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::vector<std::string> SplitPieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    SplitString(pieces, text, separator);
    return pieces;
}

std::string TrimLower(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    std::string result = text.substr(begin, end - begin);
    for (char& c : result)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

void CStorageBuf::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

std::string CStorageBuf::FullKey(const char* key) const {
    return m_prefix + "." + (key ? key : "");
}

BOOL CStorageBuf::HasValue(const char* key) const {
    return m_values.count(FullKey(key)) != 0;
}

std::string CStorageBuf::GetDescription(const char* key) const {
    auto found = m_descriptions.find(FullKey(key));
    return found == m_descriptions.end() ? std::string() : found->second;
}

void CStorageBuf::SetValue(const char* key, const char* text) {
    m_values[FullKey(key)] = text ? text : "";
}

void CStorageBuf::Put(const char* key, const std::string& text, const std::string& description) {
    std::string full = FullKey(key);
    m_values[full] = text;
    m_descriptions[full] = description;
}

std::string CStorageBuf::Take(const char* key, bool remove) {
    auto found = m_values.find(FullKey(key));
    if (found == m_values.end())
        return std::string();
    std::string text = found->second;
    if (remove)
        m_values.erase(found);
    return text;
}

void CStorageBuf::AddError(const char* key) {
    m_error += " INVALID VALUE " + FullKey(key) + "\r\n";
}

bool CStorageBuf::TakeForLoad(const char* key, std::string* text) {
    if (!HasValue(key))
        return false;
    *text = Take(key, true);
    return true;
}

// The numeric kinds: the value text and the range of the description in
// their printf forms; on load, a converted number within min..max.
template <class T>
void CStorageBuf::ExchangeNumber(const char* key, T* value, T min, T max, const char* help,
                                 const char* valueFormat, const char* rangeFormat,
                                 bool (*parse)(const std::string&, T*)) {
    if (IsSaving()) {
        Put(key, Format(valueFormat, *value), Format(rangeFormat, min, max, HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    T parsed;
    if (parse(text, &parsed) && parsed >= min && parsed <= max)
        *value = parsed;
    else
        AddError(key);
}

void CStorageBuf::ExchangeInt(const char* key, int* value, int min, int max, const char* help) {
    ExchangeNumber(key, value, min, max, help, "%d", "<%d,%d> %s", ParseInt);
}

void CStorageBuf::ExchangeUInt(const char* key, unsigned* value, unsigned min, unsigned max,
                               const char* help) {
    ExchangeNumber(key, value, min, max, help, "%u", "<%u,%u> %s", ParseUInt);
}

void CStorageBuf::ExchangeDouble(const char* key, double* value, double min, double max,
                                 const char* help) {
    ExchangeNumber(key, value, min, max, help, "%f", "<%f,%f> %s", ParseDouble);
}

void CStorageBuf::ExchangeBool(const char* key, BOOL* value, const char* help) {
    if (IsSaving()) {
        Put(key, *value ? "On" : "Off", Format("[On,Off] %s", HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    std::string word = TrimLower(text);
    if (word == "on")
        *value = TRUE;
    else if (word == "off")
        *value = FALSE;
    else
        AddError(key);
}

void CStorageBuf::ExchangeString(const char* key, std::string* value, int minLength, int maxLength,
                                 const char* help) {
    if (IsSaving()) {
        Put(key, *value,
            Format("[%d to %d characters] %s", minLength, maxLength, HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    long long length = static_cast<long long>(text.size());
    if (length >= minLength && length <= maxLength)
        *value = text;
    else
        AddError(key);
}

void CStorageBuf::ExchangeIndexList(const char* key, std::vector<DWORD>* list, int max,
                                    const char* help) {
    if (IsSaving()) {
        std::string text;
        for (size_t i = 0; i < list->size(); ++i)
            text += Format(i == 0 ? "%u" : ",%u", static_cast<unsigned>((*list)[i]));
        Put(key, text, Format("[List<0,%d>] %s", max, HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    std::vector<std::string> pieces = SplitPieces(text, ',');
    std::vector<DWORD> parsed;
    bool valid = static_cast<long long>(pieces.size()) <= max;
    for (size_t i = 0; valid && i < pieces.size(); ++i) {
        unsigned entry = 0;
        valid = ParseUInt(pieces[i], &entry);
        parsed.push_back(entry);
    }
    if (valid)
        list->swap(parsed);
    else
        AddError(key);
}

void CStorageBuf::ExchangeBinary(const char* key, std::vector<BYTE>* value, const char* help) {
    if (IsSaving()) {
        Put(key, ToHex(*value), Format("[binary data] %s", HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    // All or nothing: a broken text leaves the old bytes in place.
    if (!ParseHex(text, value))
        AddError(key);
}

void CStorageBuf::ExchangeProtectedBinary(const char* key, std::vector<BYTE>* value,
                                          const char* help) {
    if (IsSaving()) {
        Put(key, ToHex(ProtectBytes(*value)), Format("[binary data] %s", HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    std::vector<BYTE> bytes;
    if (!ParseHex(text, &bytes) || !UnprotectBytes(bytes, value))
        AddError(key);
}

void CStorageBuf::ExchangeIntArray(const char* key, int* values, int count, int min, int max,
                                   const char* help) {
    if (IsSaving()) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += Format(i == 0 ? "%d" : ",%d", values[i]);
        Put(key, text, Format("[Array[%d]] %s", count, HelpText(help)));
        return;
    }
    std::string text;
    if (!TakeForLoad(key, &text))
        return;
    std::vector<std::string> pieces = SplitPieces(text, ',');
    std::vector<int> parsed(pieces.size());
    bool valid = count >= 0 && pieces.size() == static_cast<size_t>(count);
    for (size_t i = 0; valid && i < pieces.size(); ++i) {
        valid = ParseInt(pieces[i], &parsed[i]);
        // Out-of-range entries are clamped, not refused.
        if (parsed[i] < min)
            parsed[i] = min;
        else if (parsed[i] > max)
            parsed[i] = max;
    }
    // All or nothing: a broken text leaves every entry as it was.
    if (valid)
        std::copy(parsed.begin(), parsed.end(), values);
    else
        AddError(key);
}
