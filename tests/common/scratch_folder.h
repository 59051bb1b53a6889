// A fixture with a temporary folder of its own for the files a test writes
// (ini files, pattern files); the folder and the files go at the end of the
// test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::string(temp) + "tarn_" + test->test_suite_name() + "_" + std::to_string(GetCurrentProcessId()) +
                 "_" + test->name();
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    void TearDown() override {
        for (const std::string& file : files)
            DeleteFileA(file.c_str());
        RemoveDirectoryA(folder.c_str());
    }
    // Writes the bytes to folder\name; returns the full path.
    std::string Write(const char* name, const std::string& text) {
        std::string path = folder + "\\" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file) << path;
        if (file) {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
        files.push_back(path);
        return path;
    }

    std::string folder;
    std::vector<std::string> files;
};
