// Send queues: framing, order, wake-ups, the 6 MiB cap, and the drain into a
// message socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/wire/msg_socket.h"
#include "engine/link/socket_base_buffer.h"

namespace {

// A message socket without a Winsock handle: what SendNow queues stays in its
// send queue, where the test reads it.
class CCaptureSocket : public CMsgSocket {
public:
    CCaptureSocket() : CMsgSocket(0, 0) {}
    ~CCaptureSocket() = default;
    int HandleMessage(int, const BYTE*, int) override { return 0; }
    // Reading does not consume the bytes, so a later call returns what all earlier drains
    // delivered.
    std::string Sent() {
        int count = 0;
        const BYTE* data = GetSendData(&count);
        return data ? std::string(reinterpret_cast<const char*>(data), count) : std::string();
    }
};

// Builds the expected wire form: type, then payload length, each four bytes with the lowest first.
// The length leaves out the header itself, so type 40 with "abcde" starts 28 00 00 00 05 00 00 00.
std::string Framed(int type, const std::string& payload) {
    std::string out(8, '\0');
    int length = static_cast<int>(payload.size());
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
        out[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return out + payload;
}

// Takes the thread messages `message` waiting for this thread.
std::vector<MSG> TakeThreadMessages(UINT message) {
    // A window handle of -1 limits PeekMessageA to messages posted to the thread itself, and
    // PM_REMOVE keeps a later call from seeing them again.
    std::vector<MSG> taken;
    MSG msg;
    while (PeekMessageA(&msg, reinterpret_cast<HWND>(-1), message, message, PM_REMOVE)) taken.push_back(msg);
    return taken;
}

TEST(SendQueueTest, MessagesDrainWholeAndInOrder) {
    CSocketVideoBuffer queue;
    CCaptureSocket socket;
    queue.Queue(11, "\x01\x00\x00\x00", 4);
    queue.QueueMessage(40, "ab", 2, "cde", 3);
    queue.QueueMessage(15, nullptr, 7, "z", 1);   // a NULL part adds nothing
    queue.Queue(10, nullptr, 0);
    // Each message costs an 8-byte header plus its payload: 12 + 13 + 9 + 8 = 42. The length 7
    // given with the NULL part is not counted.
    EXPECT_EQ(8 + 4 + 8 + 5 + 8 + 1 + 8, queue.GetQueuedBytes());
    queue.DrainQueue(&socket);
    // The explicit length 4 keeps the NUL bytes, at the first of which a plain C string would end.
    std::string expected = Framed(11, std::string("\x01\x00\x00\x00", 4)) + Framed(40, "abcde") +
                           Framed(15, "z") + Framed(10, "");
    EXPECT_EQ(expected, socket.Sent());
    EXPECT_EQ(0, queue.GetQueuedBytes()) << "drained messages are consumed";
    queue.DrainQueue(&socket);
    EXPECT_EQ(expected, socket.Sent()) << "an empty queue sends nothing";
}

TEST(SendQueueTest, EveryQueuedMessageWakesTheTarget) {
    CSocketControlBuffer queue;
    // Discards leftovers of earlier tests. The peek also makes sure this thread has a message
    // queue, without which posting to it fails.
    TakeThreadMessages(0x8066);
    // Setting a target later does not make up for this message: three are queued, but two wake-ups
    // arrive.
    queue.Queue(34, "\0\0\0\0", 4);   // no target yet
    queue.SetWakeup(GetCurrentThreadId(), 0x8066, 7, 9);
    queue.Queue(22, "\x01\x01", 2);
    queue.Queue(22, "\x02\x00", 2);
    std::vector<MSG> posted = TakeThreadMessages(0x8066);
    ASSERT_EQ(2u, posted.size()) << "one wake-up per message queued with a target";
    for (const MSG& m : posted) {
        EXPECT_EQ(nullptr, m.hwnd) << "a wake-up is a thread message";
        EXPECT_EQ(7u, m.wParam);
        EXPECT_EQ(9, m.lParam);
    }
    // A thread id of 0 switches the wake-ups off again.
    queue.SetWakeup(0, 0, 0, 0);
    queue.Queue(22, "\x03\x00", 2);
    EXPECT_TRUE(TakeThreadMessages(0x8066).empty());
    queue.Clear();
    EXPECT_EQ(0, queue.GetQueuedBytes());
}

TEST(SendQueueTest, AtTheCapAMessageIsDroppedWholeAndWakesNobody) {
    CSocketVideoBuffer queue;
    const int cap = 6291456;
    // Leaves room for the 8-byte header, so the message fills the queue to exactly the cap, which
    // is still accepted.
    std::string big(cap - 8, 'x');
    queue.Queue(1003, big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(cap, queue.GetQueuedBytes());
    queue.SetWakeup(GetCurrentThreadId(), 0x8067, 3, 0);
    TakeThreadMessages(0x8067);
    // Needs 8 + 4 + 4 = 16 bytes in a full queue. Had the parts been checked one by one, a header
    // without its payload could stay behind and break the framing.
    queue.QueueMessage(40, "abcd", 4, "efgh", 4);
    EXPECT_EQ(cap, queue.GetQueuedBytes()) << "nothing of the dropped message is kept";
    EXPECT_TRUE(TakeThreadMessages(0x8067).empty());

    CCaptureSocket socket;
    queue.DrainQueue(&socket);
    EXPECT_EQ(cap, static_cast<int>(socket.Sent().size()));
    queue.Queue(10, "\0", 1);
    // One header and one byte of payload: 8 + 1.
    EXPECT_EQ(9, queue.GetQueuedBytes()) << "room again after the drain";
}

TEST(SendQueueTest, ProtocolVersionAndReaders) {
    CSocketVideoBuffer queue;
    EXPECT_EQ(0, queue.GetProtocolVersion());
    queue.SetProtocolVersion(23);
    EXPECT_EQ(23, queue.GetProtocolVersion());
    EXPECT_EQ(nullptr, queue.GetMediaReader());
    EXPECT_EQ(nullptr, queue.GetMapReader());
    queue.Clear();
    // The version has to survive because a connection start clears the queues.
    EXPECT_EQ(23, queue.GetProtocolVersion()) << "Clear drops messages only";
}

}  // namespace
