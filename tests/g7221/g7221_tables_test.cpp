// The codec's compiled tables against the data file they were generated from.
#include <g7221/g7221_tables.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarn_test_util.h"

using namespace g7221;

namespace {

typedef std::vector<std::vector<std::string>> Rows;

std::map<std::string, Rows> ReadData() {
    std::map<std::string, Rows> tables;
    std::ifstream in(TestProgramFolder() + "\\g7221-tables.txt");
    std::string line, name;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            name = line.substr(1, line.size() - 2);
            tables[name];
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string w;
        while (words >> w)
            row.push_back(w);
        tables[name].push_back(row);
    }
    return tables;
}

std::vector<std::string> Flat(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

class G7221Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_data = new std::map<std::string, Rows>(ReadData()); }
    static void TearDownTestSuite() { delete s_data; }
    const Rows& T(const std::string& name) { return (*s_data)[name]; }
    static std::map<std::string, Rows>* s_data;
};

std::map<std::string, Rows>* G7221Tables::s_data;

// Walks a code word (as a bit string) through a compiled tree.
int Walk(const int16_t (*tree)[2], int nodes, const std::string& bits) {
    int node = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        int child = tree[node][bits[i] - '0'];
        if (child <= 0)
            return i + 1 == bits.size() ? -child : -1;
        if (child >= nodes)
            return -1;
        node = child;
    }
    return -1;
}

}  // namespace

TEST_F(G7221Tables, DataFileIsThere) {
    ASSERT_FALSE(s_data->empty()) << "g7221-tables.txt not found beside the test program";
    EXPECT_EQ(s_data->count("category_vector_codes_6"), 1u);
}

TEST_F(G7221Tables, ScalarsAndRows) {
    auto f = T("frame_constants")[0];
    EXPECT_EQ(std::stoi(f[0]), kSampleRate);
    EXPECT_EQ(std::stoi(f[1]), kFrameSamples);
    EXPECT_EQ(std::stoi(f[2]), kRegions);
    EXPECT_EQ(std::stoi(f[3]), kRegionSize);
    EXPECT_EQ(std::stoi(T("region0_power_field")[0][0]), kRegion0FieldBits);
    EXPECT_EQ(std::stoi(T("region0_power_field")[0][1]), kRegion0Offset);
    EXPECT_EQ(std::stoi(T("region_power_table_offset")[0][0]), kPowerTableOffset);
    EXPECT_EQ(std::stoi(T("rate_control_field")[0][0]), kRateControlBits);
    EXPECT_EQ(std::stoi(T("rate_control_field")[0][1]), kCategorizations);
    struct { const char* name; const int* values; int count; } rows[] = {
        {"vector_dimension", kVectorDimension, 8},
        {"vectors_per_region", kVectorsPerRegion, 8},
        {"bits_per_index", kBitsPerIndex, 8},
        {"max_magnitude_index", kMaxMagnitudeIndex, 7},
        {"expected_bits_per_category", kExpectedBits, 8},
    };
    for (const auto& r : rows) {
        auto v = T(r.name)[0];
        ASSERT_EQ(static_cast<int>(v.size()), r.count) << r.name;
        for (int i = 0; i < r.count; ++i)
            EXPECT_EQ(r.values[i], std::stoi(v[i])) << r.name << "[" << i << "]";
    }
    auto rms = Flat(T("region_power_to_rms"));
    ASSERT_EQ(rms.size(), static_cast<size_t>(kPowerTableSize));
    for (int i = 0; i < kPowerTableSize; ++i)
        EXPECT_EQ(kRegionPowerToRms[i], std::stof(rms[i])) << "rms[" << i << "]";
    for (int c = 0; c < kVectorCategories; ++c) {
        auto levels = T("reconstruction_levels_" + std::to_string(c))[0];
        ASSERT_EQ(static_cast<int>(levels.size()), kMaxMagnitudeIndex[c] + 1);
        for (int m = 0; m < kMaxLevels; ++m) {
            float want = m < static_cast<int>(levels.size()) ? std::stof(levels[m]) : 0.0f;
            EXPECT_EQ(kReconstructionLevels[c][m], want) << "category " << c << " level " << m;
        }
    }
    auto n5 = Flat(T("noise_fill_category5")), n6 = Flat(T("noise_fill_category6"));
    ASSERT_EQ(n5.size(), 21u);
    ASSERT_EQ(n6.size(), 21u);
    for (int i = 0; i <= kRegionSize; ++i) {
        EXPECT_EQ(kNoiseFillCategory5[i], std::stof(n5[i])) << i;
        EXPECT_EQ(kNoiseFillCategory6[i], std::stof(n6[i])) << i;
    }
    EXPECT_EQ(kNoiseFillCategory7, std::stof(T("noise_fill_category7")[0][0]));
}

TEST_F(G7221Tables, PowerDifferenceBooks) {
    for (int r = 1; r < kRegions; ++r) {
        std::string n = std::to_string(r);
        const Rows& tree = T("region_power_diff_tree_" + n);
        ASSERT_EQ(static_cast<int>(tree.size()), kDiffTreeNodes) << "region " << r;
        for (const auto& row : tree) {
            int node = std::stoi(row[0]);
            EXPECT_EQ(kDiffTree[r - 1][node][0], std::stoi(row[1])) << "region " << r << " node " << node;
            EXPECT_EQ(kDiffTree[r - 1][node][1], std::stoi(row[2])) << "region " << r << " node " << node;
        }
        const Rows& book = T("region_power_diff_codes_" + n);
        ASSERT_EQ(static_cast<int>(book.size()), kDiffLevels);
        for (const auto& row : book) {
            int d = std::stoi(row[0]) - kDiffMin;
            const std::string& bits = row[1];
            EXPECT_EQ(kDiffBits[r - 1][d], bits.size()) << "region " << r << " difference " << row[0];
            EXPECT_EQ(kDiffCode[r - 1][d], std::stoul(bits, nullptr, 2)) << "region " << r << " difference " << row[0];
            EXPECT_EQ(Walk(kDiffTree[r - 1], kDiffTreeNodes, bits), d) << "region " << r << " code " << bits;
        }
    }
}

TEST_F(G7221Tables, VectorBooks) {
    for (int c = 0; c < kVectorCategories; ++c) {
        std::string n = std::to_string(c);
        const VectorBook& book = kVectorBooks[c];
        const Rows& tree = T("category_vector_tree_" + n);
        ASSERT_EQ(book.nodes, static_cast<int>(tree.size())) << "category " << c;
        for (const auto& row : tree) {
            int node = std::stoi(row[0]);
            EXPECT_EQ(book.tree[node][0], std::stoi(row[1])) << "category " << c << " node " << node;
            EXPECT_EQ(book.tree[node][1], std::stoi(row[2])) << "category " << c << " node " << node;
        }
        int dim = kVectorDimension[c];
        int entries = 1;
        for (int j = 0; j < dim; ++j)
            entries *= kMaxMagnitudeIndex[c] + 1;
        ASSERT_EQ(book.entries, entries);
        std::vector<bool> coded(entries, false);
        for (const auto& row : T("category_vector_codes_" + n)) {
            int value = std::stoi(row[0]);
            const std::string& bits = row[1];
            int radix = std::stoi(row[3 + dim]);
            ASSERT_LT(radix, entries);
            coded[radix] = true;
            EXPECT_EQ(book.bits[radix], bits.size()) << "category " << c << " radix " << radix;
            EXPECT_EQ(book.code[radix], std::stoul(bits, nullptr, 2)) << "category " << c << " radix " << radix;
            EXPECT_EQ(Walk(book.tree, book.nodes, bits), value) << "category " << c << " code " << bits;
        }
        int uncodable = 0;
        for (const auto& row : T("category_uncodable_vectors_" + n)) {
            int radix = std::stoi(row[0]);
            EXPECT_FALSE(coded[radix]);
            EXPECT_EQ(book.bits[radix], 0) << "category " << c << " radix " << radix << " has a code word";
            ++uncodable;
        }
        int withoutCode = 0;
        for (int i = 0; i < entries; ++i)
            withoutCode += book.bits[i] == 0;
        EXPECT_EQ(withoutCode, uncodable) << "category " << c;
    }
}
