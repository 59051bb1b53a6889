// Base of the fixtures that drive the test recording server through its
// director port: Winsock for the whole suite, and the director connected in
// SetUp with every failed director call reported as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "test_server_client.h"

class DirectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    static void TearDownTestSuite() { WSACleanup(); }

    // Call through ASSERT_NO_FATAL_FAILURE: SetUp stops when the server is not there.
    void ConnectDirector() {
        ASSERT_TRUE(director.Connect()) << director.LastError();
        director.m_fail = [](const std::string& text) { ADD_FAILURE() << "director: " << text; };
    }

    // ConnectDirector, then the server's logins back to their start.
    void ConnectDirectorAndResetLogins() {
        ASSERT_NO_FATAL_FAILURE(ConnectDirector());
        director.Call("login-reset");
    }

    // The server's "link <id> <kind>" lines, one for every link it ever accepted.
    std::vector<std::string> LinkLines() {
        std::string reply;
        std::vector<std::string> lines;
        director.Try("links", &reply, &lines);
        return lines;
    }

    // How many links of each kind the server accepted so far; raises
    // *nextId past every link id it saw.
    std::map<std::string, int> LinkCountsByKind(int* nextId = nullptr) {
        std::map<std::string, int> counts;
        for (const std::string& l : LinkLines()) {
            int id = 0;
            char kind[32] = {};
            if (sscanf(l.c_str(), "link %d %31s", &id, kind) == 2) {
                counts[kind]++;
                if (nextId && id >= *nextId) *nextId = id + 1;
            }
        }
        return counts;
    }

    TestServerDirector director;
};
