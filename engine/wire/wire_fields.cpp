#include "engine/wire/wire_fields.h"

std::string ReadFieldText(const char* field, int fieldSize, int maxChars) {
    int limit = maxChars < fieldSize ? maxChars : fieldSize;
    int n = 0;
    while (n < limit && field[n] != '\0')
        ++n;
    return std::string(field, n > 0 ? n : 0);
}

void WriteFieldText(char* field, int fieldSize, const char* text, int maxChars) {
    memset(field, 0, fieldSize);
    if (!text)
        return;
    int limit = maxChars < fieldSize ? maxChars : fieldSize;
    for (int i = 0; i < limit && text[i] != '\0'; ++i)
        field[i] = text[i];
}

std::wstring ReadFieldTextW(const LeU16* field, int units, int maxUnits) {
    int limit = maxUnits < units ? maxUnits : units;
    std::wstring text;
    for (int i = 0; i < limit; ++i) {
        uint16_t u = field[i].Get();
        if (u == 0)
            break;
        text.push_back(static_cast<wchar_t>(u));
    }
    return text;
}

void WriteFieldTextW(LeU16* field, int units, const wchar_t* text, int maxUnits) {
    memset(field, 0, sizeof(LeU16) * units);
    if (!text)
        return;
    int limit = maxUnits < units ? maxUnits : units;
    for (int i = 0; i < limit && text[i] != 0; ++i)
        field[i].Set(static_cast<uint16_t>(text[i]));
}
