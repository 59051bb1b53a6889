/*
 * Does 64-bit arithmetic on unsigned magnitudes or with range tests made beforehand, so no signed
 * operation overflows. Difference produces a sign and a magnitude, the form that
 * AddSignedMagnitude and the SignedSaturated functions accept, and MulDiv can scale such a
 * magnitude in between. The functions keep no state.
 */
#include "runtime/settings/wide_math.h"

int Difference(int64_t x, int64_t y, uint64_t* magnitude) {
    // Unsigned subtraction stays exact where x - y would overflow: INT64_MAX and INT64_MIN give
    // 2^64 - 1.
    if (x >= y) {
        *magnitude = static_cast<uint64_t>(x) - static_cast<uint64_t>(y);
        return x == y ? 0 : 1;
    }
    *magnitude = static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
    return -1;
}

bool MulDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t* quotient) {
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    // Multiplying 32-bit halves keeps each partial product within 64 bits.
    const uint64_t lowLow = aLow * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t highLow = aHigh * bLow;
    // Three terms below 2^32 cannot overflow here; the upper half of the sum is the carry into
    // productHigh.
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    const uint64_t productLow = (middle << 32) | (lowLow & 0xFFFFFFFFu);
    const uint64_t productHigh = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    // This also catches c = 0, as no value is below it; *quotient is left untouched.
    if (productHigh >= c) return false;   // the quotient needs more than 64 bits
    // Long division of the 128-bit product; the remainder stays below c.
    uint64_t remainder = productHigh;
    uint64_t q = 0;
    for (int bit = 63; bit >= 0; --bit) {
        // The bit shifted out stands for 2^64, so the true remainder exceeds c, and the wrapping
        // subtraction below still gives the right value.
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((productLow >> bit) & 1);
        q <<= 1;
        if (carry || remainder >= c) {
            remainder -= c;
            q |= 1;
        }
    }
    *quotient = q;
    return true;
}

int64_t SaturatingAdd(int64_t x, int64_t y) {
    // The limit is moved instead of testing x + y, which would already have overflowed.
    if (y > 0 && x > INT64_MAX - y) return INT64_MAX;
    if (y < 0 && x < INT64_MIN - y) return INT64_MIN;
    return x + y;
}

int64_t SaturatingSub(int64_t x, int64_t y) {
    // Adding y rather than negating it also works for INT64_MIN, which has no positive
    // counterpart.
    if (y < 0 && x > INT64_MAX + y) return INT64_MAX;
    if (y > 0 && x < INT64_MIN + y) return INT64_MIN;
    return x - y;
}

int64_t SignedSaturated64(int sign, uint64_t magnitude) {
    if (sign >= 0)
        return magnitude > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
    // 2^63 is a valid result as INT64_MIN, but it does not fit int64_t before the negation, so it
    // is returned directly.
    if (magnitude >= static_cast<uint64_t>(INT64_MAX) + 1u) return INT64_MIN;
    return -static_cast<int64_t>(magnitude);
}

int32_t SignedSaturated32(int sign, uint64_t magnitude) {
    if (sign >= 0)
        return magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(magnitude);
    if (magnitude >= static_cast<uint64_t>(INT32_MAX) + 1u) return INT32_MIN;
    return -static_cast<int32_t>(magnitude);
}

int64_t AddSignedMagnitude(int64_t x, int sign, uint64_t magnitude) {
    const uint64_t kTop = static_cast<uint64_t>(INT64_MAX) + 1u;   // |INT64_MIN|
    if (sign >= 0) {
        if (x >= 0) {
            // An unsigned sum smaller than one of its terms has wrapped.
            const uint64_t r = static_cast<uint64_t>(x) + magnitude;
            return (r < magnitude || r > static_cast<uint64_t>(INT64_MAX)) ? INT64_MAX : static_cast<int64_t>(r);
        }
        // Negating as unsigned yields |x| even for INT64_MIN. With x = -5, magnitude 8 gives 3 and
        // magnitude 3 gives -2.
        const uint64_t ux = 0u - static_cast<uint64_t>(x);
        if (magnitude >= ux) return SignedSaturated64(1, magnitude - ux);
        return SignedSaturated64(-1, ux - magnitude);
    }
    if (x > 0) {
        const uint64_t ux = static_cast<uint64_t>(x);
        if (magnitude >= ux) return SignedSaturated64(-1, magnitude - ux);
        return static_cast<int64_t>(ux - magnitude);
    }
    // x is zero or negative here, so the magnitudes add up: -5 and 3 give 8, returned as -8.
    const uint64_t ux = 0u - static_cast<uint64_t>(x);
    const uint64_t r = ux + magnitude;
    return (r < magnitude || r >= kTop) ? INT64_MIN : -static_cast<int64_t>(r);
}
