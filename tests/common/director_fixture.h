// Base of the fixtures that drive the test recording server through its
// director port: Winsock for the whole suite, and the director connected in
// SetUp with every failed director call reported as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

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

    TestServerDirector director;
};
