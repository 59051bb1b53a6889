#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/settings/crc32.h"
#include "runtime/storage/protected_bytes.h"
#include "runtime/storage/storage_buf.h"

namespace {

const char kInvalidKey[] = " INVALID VALUE unknown.key\r\n";

// Loads `text` under "unknown.key" through one exchange; returns the error text.
std::string Load(const std::string& text, const std::function<void(CStorageBuf&)>& exchange) {
    CStorageBuf store;
    store.SetMode(CStorage::kLoad);
    store.SetValue("key", text.c_str());
    exchange(store);
    EXPECT_FALSE(store.HasValue("key")) << "the exchange takes the value text out";
    return store.GetError();
}

struct IntCase {
    const char* text;
    bool valid;
    int value;
};

TEST(StorageLoad, IntTexts) {
    const IntCase cases[] = {
        {"42", true, 42},       {" 42 ", true, 42},     {"\t42\t", true, 42},  {"+42", true, 42},
        {"1", true, 1},         {"99", true, 99},       {"120", false, 0},     {"0", false, 0},
        {"-5", false, 0},       {"abc", false, 0},      {"", false, 0},        {" ", false, 0},
        {"- 5", false, 0},
        // An overflowing number is refused, not wrapped into the range.
        {"4294967338", false, 0}, {"99999999999999999999", false, 0},
        // One value is converted; what follows it is not looked at.
        {"42abc", true, 42},
    };
    for (const IntCase& c : cases) {
        int value = 7;
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeInt("key", &value, 1, 99, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? c.value : 7, value) << "text '" << c.text << "'";
    }
    int value = 0;
    EXPECT_EQ("", Load("-2147483648", [&](CStorageBuf& s) { s.ExchangeInt("key", &value, INT_MIN, INT_MAX, ""); }));
    EXPECT_EQ(INT_MIN, value);
    EXPECT_EQ(kInvalidKey, Load("2147483648", [&](CStorageBuf& s) { s.ExchangeInt("key", &value, INT_MIN, INT_MAX, ""); }));
    EXPECT_EQ(INT_MIN, value);
}

TEST(StorageLoad, UnsignedTexts) {
    struct Case {
        const char* text;
        bool valid;
        unsigned value;
    };
    const Case cases[] = {
        {"4294967295", true, 4294967295u}, {" 17 ", true, 17u}, {"0", true, 0u},
        {"4294967296", false, 0}, {"-1", false, 0}, {"x", false, 0},
    };
    for (const Case& c : cases) {
        unsigned value = 9;
        std::string error =
            Load(c.text, [&](CStorageBuf& s) { s.ExchangeUInt("key", &value, 0, 4294967295u, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? c.value : 9u, value) << "text '" << c.text << "'";
    }
    // Unsigned comparison: 3000000000 lies inside 2000000000..4000000000.
    unsigned big = 0;
    EXPECT_EQ("", Load("3000000000", [&](CStorageBuf& s) { s.ExchangeUInt("key", &big, 2000000000u, 4000000000u, ""); }));
    EXPECT_EQ(3000000000u, big);

    DWORD dword = 5;
    EXPECT_EQ("", Load("70000", [&](CStorageBuf& s) { s.ExchangeDword("key", &dword, 0, 100000, ""); }));
    EXPECT_EQ(70000u, dword);
    // WORD limits are cut to 16 bits: 0x10005 becomes 5.
    WORD word = 1;
    EXPECT_EQ("", Load("5", [&](CStorageBuf& s) { s.ExchangeWord("key", &word, 0, 0x10005, ""); }));
    EXPECT_EQ(5, word);
    EXPECT_EQ(kInvalidKey, Load("6", [&](CStorageBuf& s) { s.ExchangeWord("key", &word, 0, 0x10005, ""); }));
    EXPECT_EQ(5, word);
}

TEST(StorageLoad, DoubleTexts) {
    struct Case {
        const char* text;
        bool valid;
        double value;
    };
    const Case cases[] = {
        {"2.5", true, 2.5}, {" 2.5 ", true, 2.5}, {"1e1", true, 10.0}, {"0", true, 0.0},
        {"10.5", false, 0}, {"-0.1", false, 0},   {"x", false, 0},     {"2.5x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        double value = 3.0;
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeDouble("key", &value, 0.0, 10.0, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? c.value : 3.0, value) << "text '" << c.text << "'";
    }
}

TEST(StorageLoad, BoolTexts) {
    struct Case {
        const char* text;
        bool valid;
        BOOL value;
    };
    const Case cases[] = {
        {"ON ", true, TRUE}, {"on", true, TRUE},  {" Off\t", true, FALSE}, {"OFF", true, FALSE},
        {"yes", false, 0},   {"1", false, 0},     {"", false, 0},          {"o n", false, 0},
    };
    for (const Case& c : cases) {
        BOOL value = 7;
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeBool("key", &value, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? c.value : 7, value) << "text '" << c.text << "'";
    }
}

TEST(StorageLoad, StringTexts) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"abc", true}, {"  ", true}, {"abcde", true}, {"a", false}, {"abcdef", false}, {"", false}};
    for (const Case& c : cases) {
        std::string value = "old";
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeString("key", &value, 2, 5, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? std::string(c.text) : std::string("old"), value) << "text '" << c.text << "'";
    }
}

TEST(StorageLoad, IndexListTexts) {
    typedef std::vector<DWORD> List;
    struct Case {
        const char* text;
        bool valid;
        List value;
    };
    const Case cases[] = {
        {"", true, {}},
        {"0,2", true, {0, 2}},
        {"5,7,9", true, {5, 7, 9}},   // entries are not compared with max
        {"1,2,", true, {1, 2}},
        {" 3 , 4", true, {3, 4}},
        {"1,2,3,4", false, {}},       // more entries than max
        {"1,,2", false, {}},
        {",1", false, {}},
        {"x", false, {}},
        {"1,-2", false, {}},
    };
    for (const Case& c : cases) {
        List value = {8};
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeIndexList("key", &value, 3, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.valid ? c.value : List{8}, value) << "text '" << c.text << "'";
    }
}

TEST(StorageLoad, BitSetTexts) {
    DWORD bits = 0;
    EXPECT_EQ("", Load("1,3", [&](CStorageBuf& s) { s.ExchangeBitSet("key", &bits, 4, "h"); }));
    EXPECT_EQ(0xAu, bits);
    EXPECT_EQ("", Load("0,33", [&](CStorageBuf& s) { s.ExchangeBitSet("key", &bits, 4, "h"); }));
    EXPECT_EQ(0x3u, bits) << "an index is taken modulo 32";

    // Without a value text the bits stay, but those above count - 1 go.
    CStorageBuf store;
    bits = 0xFF;
    store.ExchangeBitSet("key", &bits, 4, "h");
    EXPECT_EQ(0x0Fu, bits);
    EXPECT_EQ("", store.GetError());
}

TEST(StorageLoad, IntArrayIsClampedAndAllOrNothing) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<int> value;
    };
    const std::vector<int> old = {10, 20, 30, 40};
    const Case cases[] = {
        {"1,2,3,4", true, {1, 2, 3, 4}},
        {"1,700,-3, 4", true, {1, 511, 0, 4}},   // out of range: clamped
        {"1,2,3", false, old},
        {"1,2,3,4,5", false, old},
        // A broken piece leaves even the entries before it unchanged.
        {"1,x,3,4", false, old},
        {"1,2,3,", false, old},
        {"", false, old},
    };
    for (const Case& c : cases) {
        std::vector<int> value = old;
        std::string error =
            Load(c.text, [&](CStorageBuf& s) { s.ExchangeIntArray("key", value.data(), 4, 0, 511, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.value, value) << "text '" << c.text << "'";
    }

    // 64 values from 63 pieces: invalid and unchanged.
    std::vector<int> cameras(64, 5);
    std::string pieces = "0";
    for (int i = 1; i < 63; ++i)
        pieces += "," + std::to_string(i);
    EXPECT_EQ(kInvalidKey, Load(pieces, [&](CStorageBuf& s) { s.ExchangeIntArray("key", cameras.data(), 64, 0, 511, ""); }));
    EXPECT_EQ(std::vector<int>(64, 5), cameras);
    EXPECT_EQ("", Load(pieces + ",700", [&](CStorageBuf& s) { s.ExchangeIntArray("key", cameras.data(), 64, 0, 511, ""); }));
    EXPECT_EQ(62, cameras[62]);
    EXPECT_EQ(511, cameras[63]);
}

TEST(StorageLoad, BinaryIsAllOrNothing) {
    typedef std::vector<BYTE> Bytes;
    struct Case {
        const char* text;
        bool valid;
        Bytes value;
    };
    const Bytes old = {0x11, 0x22};
    const Case cases[] = {
        {"", true, {}},
        {"00ff10", true, {0x00, 0xff, 0x10}},
        {"ABcd", true, {0xab, 0xcd}},
        {"abc", false, old},     // odd length
        {"zz", false, old},
        {"000g", false, old},    // the first pair would read, the second does not
        {" 1", false, old},
        {"+1", false, old},
    };
    for (const Case& c : cases) {
        Bytes value = old;
        std::string error = Load(c.text, [&](CStorageBuf& s) { s.ExchangeBinary("key", &value, "h"); });
        EXPECT_EQ(c.valid ? "" : kInvalidKey, error) << "text '" << c.text << "'";
        EXPECT_EQ(c.value, value) << "text '" << c.text << "'";
    }
}

TEST(StorageLoad, MissingKeyChangesNothingAndReportsNothing) {
    CStorageBuf store;
    store.SetMode(CStorage::kLoad);
    store.SetValue("other", "5");
    int value = 3;
    std::vector<BYTE> bytes = {1};
    store.ExchangeInt("key", &value, 1, 99, "");
    store.ExchangeProtectedBinary("key", &bytes, "");
    EXPECT_EQ(3, value);
    EXPECT_EQ(std::vector<BYTE>{1}, bytes);
    EXPECT_EQ("", store.GetError());
    EXPECT_TRUE(store.HasValue("other"));
}

TEST(StorageLoad, ErrorsCarryTheFullKeyAndAccumulate) {
    CStorageBuf store;
    store.SetMode(CStorage::kLoad);
    store.SetPrefix("surface64.layout0");
    store.SetValue("time", "120");
    store.SetValue("name", "ok");
    store.SetValue("selected", "x");
    int time = 1, selected = 0;
    std::string name;
    store.ExchangeInt("time", &time, 1, 99, "");
    store.ExchangeString("name", &name, 0, 99, "");
    store.ExchangeInt("selected", &selected, -1, 511, "");
    EXPECT_EQ(" INVALID VALUE surface64.layout0.time\r\n INVALID VALUE surface64.layout0.selected\r\n",
              store.GetError());
    EXPECT_EQ("ok", name);
}

TEST(StorageSave, ValueTextsAndDescriptions) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    std::string prefix;
    EXPECT_EQ("unknown", *store.GetPrefix(&prefix));
    store.SetPrefix("obj");

    int i = -5;
    unsigned u = 4000000000u;
    DWORD d = 7;
    WORD w = 9;
    double f = 2.5;
    BOOL on = TRUE, off = FALSE;
    std::string s = "text";
    std::vector<DWORD> list = {3, 1, 4};
    DWORD bits = 0x15;   // bits 0, 2 and 4; count 4 keeps 0 and 2
    std::vector<BYTE> bytes = {0x00, 0xAB, 0x0F};
    int values[3] = {1, -2, 3};
    store.ExchangeInt("i", &i, -10, 10, "Int help");
    store.ExchangeUInt("u", &u, 0, 4294967295u, "U");
    store.ExchangeDword("d", &d, 1, 9, "D");
    store.ExchangeWord("w", &w, 0, 0x1000A, "W");
    store.ExchangeDouble("f", &f, 0.5, 10.0, "F");
    store.ExchangeBool("on", &on, "On help");
    store.ExchangeBool("off", &off, nullptr);
    store.ExchangeString("s", &s, 0, 99, "S");
    store.ExchangeIndexList("list", &list, 8, "L");
    store.ExchangeBitSet("bits", &bits, 4, "B");
    store.ExchangeBinary("bin", &bytes, "Bin");
    store.ExchangeIntArray("arr", values, 3, 0, 511, "Arr");

    struct Expected {
        const char* key;
        const char* value;
        const char* description;
    };
    const Expected expected[] = {
        {"i", "-5", "<-10,10> Int help"},
        {"u", "4000000000", "<0,4294967295> U"},
        {"d", "7", "<1,9> D"},
        {"w", "9", "<0,10> W"},
        {"f", "2.500000", "<0.500000,10.000000> F"},
        {"on", "On", "[On,Off] On help"},
        {"off", "Off", "[On,Off] "},
        {"s", "text", "[0 to 99 characters] S"},
        {"list", "3,1,4", "[List<0,8>] L"},
        {"bits", "0,2", "[List<0,4>] B"},
        {"bin", "00ab0f", "[binary data] Bin"},
        {"arr", "1,-2,3", "[Array[3]] Arr"},
    };
    for (const Expected& e : expected) {
        EXPECT_TRUE(store.HasValue(e.key)) << e.key;
        EXPECT_EQ(e.value, store.Take(e.key, false)) << e.key;
        EXPECT_EQ(e.description, store.GetDescription(e.key)) << e.key;
    }
    EXPECT_EQ(0x5u, bits) << "bits above count - 1 are cleared in save mode";
    EXPECT_EQ("", store.GetDescription("nothing"));
    EXPECT_EQ("", store.Take("nothing", true));
    EXPECT_EQ("", store.GetError());

    // Take with removal.
    EXPECT_EQ("-5", store.Take("i", true));
    EXPECT_FALSE(store.HasValue("i"));
    // Keys live under the prefix they were written with.
    store.SetPrefix("other");
    EXPECT_FALSE(store.HasValue("u"));
}

TEST(StorageRoundTrip, EveryKindReadsBackWhatWasWritten) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    store.SetPrefix("rt");
    int i = -77;
    unsigned u = 123456u;
    double f = 0.125;
    BOOL b = TRUE;
    std::string s = "Cam, one";
    std::vector<DWORD> list = {0, 31, 7};
    std::vector<BYTE> bytes = {0xde, 0xad, 0xbe, 0xef, 0x00};
    std::vector<BYTE> secret = {'k', 'e', 'y', 0, 0xff};
    int values[4] = {0, 511, 17, 3};
    auto exchange = [&](CStorageBuf& st) {
        st.ExchangeInt("i", &i, -100, 100, "");
        st.ExchangeUInt("u", &u, 0, 1000000u, "");
        st.ExchangeDouble("f", &f, 0.0, 1.0, "");
        st.ExchangeBool("b", &b, "");
        st.ExchangeString("s", &s, 0, 99, "");
        st.ExchangeIndexList("list", &list, 32, "");
        st.ExchangeBinary("bin", &bytes, "");
        st.ExchangeProtectedBinary("secret", &secret, "");
        st.ExchangeIntArray("arr", values, 4, 0, 511, "");
    };
    exchange(store);

    CStorageBuf loader;
    loader.SetMode(CStorage::kLoad);
    loader.SetPrefix("rt");
    for (const char* key : {"i", "u", "f", "b", "s", "list", "bin", "secret", "arr"})
        loader.SetValue(key, store.Take(key, false).c_str());
    const int savedI = i;
    const unsigned savedU = u;
    const double savedF = f;
    const std::string savedS = s;
    const std::vector<DWORD> savedList = list;
    const std::vector<BYTE> savedBytes = bytes, savedSecret = secret;
    i = 0;
    u = 0;
    f = 0.5;
    b = FALSE;
    s.clear();
    list.clear();
    bytes.clear();
    secret.clear();
    int savedValues[4];
    std::copy(values, values + 4, savedValues);
    std::fill(values, values + 4, 1);
    exchange(loader);
    EXPECT_EQ("", loader.GetError());
    EXPECT_EQ(savedI, i);
    EXPECT_EQ(savedU, u);
    EXPECT_EQ(savedF, f);
    EXPECT_EQ(TRUE, b);
    EXPECT_EQ(savedS, s);
    EXPECT_EQ(savedList, list);
    EXPECT_EQ(savedBytes, bytes);
    EXPECT_EQ(savedSecret, secret);
    EXPECT_TRUE(std::equal(values, values + 4, savedValues));
}

TEST(ProtectedBinary, EmptyValueIsSixteenHexDigitsAndEveryDigitCounts) {
    CStorageBuf store;
    store.SetMode(CStorage::kSave);
    std::vector<BYTE> empty;
    store.ExchangeProtectedBinary("key", &empty, "P");
    std::string text = store.Take("key", false);
    ASSERT_EQ(16u, text.size()) << "length, no data and the CRC: 8 bytes";
    EXPECT_EQ("[binary data] P", store.GetDescription("key"));

    std::vector<BYTE> loaded = {9};
    EXPECT_EQ("", Load(text, [&](CStorageBuf& s) { s.ExchangeProtectedBinary("key", &loaded, ""); }));
    EXPECT_TRUE(loaded.empty());

    for (size_t at = 0; at < text.size(); ++at) {
        std::string broken = text;
        broken[at] = broken[at] == '0' ? '1' : '0';
        std::vector<BYTE> value = {9};
        EXPECT_EQ(kInvalidKey, Load(broken, [&](CStorageBuf& s) { s.ExchangeProtectedBinary("key", &value, ""); }))
            << "digit " << at << " changed";
        EXPECT_EQ(std::vector<BYTE>{9}, value) << "digit " << at << " changed";
    }
}

TEST(ProtectedBinary, CorruptionsAreRefused) {
    std::vector<BYTE> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 7 + 1);
    std::vector<BYTE> bytes = ProtectBytes(data);
    ASSERT_EQ(48u, bytes.size());
    std::vector<BYTE> plainLayout(bytes.size());
    plainLayout[0] = 40;
    std::copy(data.begin(), data.end(), plainLayout.begin() + 4);
    DWORD crc = Crc32Msb(plainLayout.data(), 44, 0xFFFFFFFFu);
    for (int k = 0; k < 4; ++k)
        plainLayout[44 + k] = static_cast<BYTE>(crc >> (8 * k));
    EXPECT_NE(std::vector<BYTE>(bytes.begin() + 4, bytes.end() - 4), data) << "the data is scrambled";

    std::vector<BYTE> out = {1, 2, 3};
    EXPECT_TRUE(UnprotectBytes(bytes, &out));
    EXPECT_EQ(data, out);

    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<BYTE> broken = bytes;
        broken[at] ^= 0x20;
        std::vector<BYTE> value = {7};
        EXPECT_FALSE(UnprotectBytes(broken, &value)) << "byte " << at;
        EXPECT_EQ(std::vector<BYTE>{7}, value) << "byte " << at;
    }
    std::vector<BYTE> value = {7};
    EXPECT_FALSE(UnprotectBytes(std::vector<BYTE>(bytes.begin(), bytes.end() - 1), &value)) << "one byte short";
    EXPECT_FALSE(UnprotectBytes(std::vector<BYTE>(7, 0), &value)) << "shorter than 8";
    EXPECT_FALSE(UnprotectBytes(std::vector<BYTE>(), &value));
    std::vector<BYTE> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(UnprotectBytes(longer, &value)) << "one byte more";
    EXPECT_EQ(std::vector<BYTE>{7}, value);
    // The right layout and CRC, but not scrambled: not a valid protected form.
    EXPECT_FALSE(UnprotectBytes(plainLayout, &value));
}

}  // namespace
