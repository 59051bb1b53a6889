// A fixture with a scratch folder of its own (CScratchFolder) for the files a
// test writes (ini files, pattern files); the folder and its files go at the
// end of the test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "child_process.h"

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.reset(new CScratchFolder("tarn_scratch"));
        folder = scratch->Path();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { scratch.reset(); }
    // Writes the bytes to folder\name; returns the full path.
    std::string Write(const char* name, const std::string& text) {
        std::string path = scratch->File(name);
        EXPECT_TRUE(WriteTextFile(path, text)) << path;
        ++written;
        return path;
    }

    std::unique_ptr<CScratchFolder> scratch;
    std::string folder;
    int written = 0;   // files written so far
};
