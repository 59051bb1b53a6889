#include <gtest/gtest.h>
#include <thread>
#include "engine/wire/socket_create_lock.h"
#include "recording_socket.h"

namespace {

TEST(SocketCreateLock, SocketCreationWaitsForTheProcessWideLock) {
    ASSERT_TRUE(CAsyncSocket::StartUp());
    volatile LONG created = 0;
    BOOL ok = FALSE;
    std::thread worker;
    {
        CSocketCreateGuard held;
        worker = std::thread([&] {
            RecordingSocket s;
            ok = s.CreateStreamSocket();
            InterlockedExchange(&created, 1);
        });
        Sleep(200);
        EXPECT_EQ(0, created) << "a socket was made while another thread held the lock";
    }
    worker.join();
    EXPECT_EQ(1, created);
    EXPECT_TRUE(ok);
    WSACleanup();
}

}  // namespace
