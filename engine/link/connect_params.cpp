#include "engine/link/connect_params.h"

bool GetLinkPort(const ConnectParams& params, int offset, unsigned* port) {
    // Read like atoi (leading white space, an optional sign, the digits up to
    // the first other character), but without its overflow: any value outside
    // 1..65534 is refused.
    const char* text = params.portText.c_str();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 65534) return false;
    }
    if (negative || value < 1) return false;
    *port = static_cast<unsigned>(value + offset);
    return true;
}
