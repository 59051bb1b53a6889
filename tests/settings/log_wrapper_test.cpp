/*
 * Checks how the log wrapper fills in and routes a line. With a target, it replaces level 0 and
 * null texts by its own defaults and forwards the line; without one, it collects the text itself.
 * LogFormat adds two conditions, being enabled and a length limit, before a line goes out. A
 * recording sink stands in as the target so the tests can see exactly what arrived, including null
 * pointers.
 */
#include <gtest/gtest.h>

#include "runtime/reports/log_wrapper.h"

#include <string>
#include <vector>

namespace {

struct LoggedLine {
    int level;
    std::string text, source, extra;
};

// A target sink that keeps what it was given; NULL texts are kept as "<null>".
class CRecordingLog : public CUnknownObject<CRecordingLog, IAppLog> {
public:
    static REFIID Iid() { return IID_IAppLog; }
    int STDMETHODCALLTYPE Log(int level, const char* text, const char* source, const char* extra) override {
        // A null pointer is stored as a visible marker, so tests can tell it from an empty string.
        lines.push_back({level, text ? text : "<null>", source ? source : "<null>", extra ? extra : "<null>"});
        return 1;
    }
    std::vector<LoggedLine> lines;
};

TEST(LogWrapperTest, ForwardsWithDefaultLevelAndTexts) {
    // The target is declared outside the inner scope because its reference count and lines are
    // read after the wrapper is gone. Its count starts at 0, so the wrapper's reference makes it
    // 1.
    CRecordingLog target;
    {
        CLogWrapper log(&target, "socket", "");
        EXPECT_EQ(1, target.RefCount()) << "the wrapper holds one reference to its target";
        log.SetDefaultLevel(7);
        EXPECT_EQ(1, log.Log(0, "first", nullptr, nullptr));
        EXPECT_EQ(1, log.Log(25, "second", "loader", "x"));
        ASSERT_EQ(2u, target.lines.size());
        EXPECT_EQ(7, target.lines[0].level) << "level 0 takes the default level";
        EXPECT_EQ("socket", target.lines[0].source);
        EXPECT_EQ("<null>", target.lines[0].extra) << "an empty default text is passed as NULL";
        EXPECT_EQ(25, target.lines[1].level);
        EXPECT_EQ("loader", target.lines[1].source);
        EXPECT_EQ("x", target.lines[1].extra);
        // A wrapper with a target forwards only; nothing is collected as well.
        EXPECT_EQ("", log.CollectedText());
    }
    EXPECT_EQ(0, target.RefCount()) << "released with the wrapper";
}

TEST(LogWrapperTest, WithoutTargetCollectsLines) {
    CLogWrapper log(nullptr, nullptr, nullptr);
    log.Log(3, "one", nullptr, nullptr);
    log.Log(0, "two", "s", "e");
    // Collected text keeps only the message, each ended by CR LF; level, source and extra are left
    // out.
    EXPECT_EQ("one\r\ntwo\r\n", log.CollectedText());
}

TEST(LogWrapperTest, LogFormatOnlyWhenEnabledAndShorterThan1024) {
    CRecordingLog target;
    CLogWrapper log(&target, "", "extra");
    log.LogFormat("disabled %d", 1);
    EXPECT_TRUE(target.lines.empty()) << "not enabled: nothing";
    log.SetEnabled(TRUE);
    log.LogFormat("server %d of %s", 3, "16");
    // A null format is ignored even while logging is enabled.
    log.LogFormat(nullptr);
    log.LogFormat("%s", std::string(1023, 'a').c_str());
    // Text of 1024 characters is dropped whole rather than cut, so four enabled calls leave two
    // lines.
    log.LogFormat("%s", std::string(1024, 'b').c_str());
    ASSERT_EQ(2u, target.lines.size());
    EXPECT_EQ("server 3 of 16", target.lines[0].text);
    EXPECT_EQ("<null>", target.lines[0].source);
    EXPECT_EQ("extra", target.lines[0].extra);
    EXPECT_EQ(1023u, target.lines[1].text.size());
}

TEST(LogWrapperTest, AnswersIAppLogAndTheGlobalOneWritesNothing) {
    CLogWrapper log(nullptr, nullptr, nullptr);
    void* out = nullptr;
    EXPECT_EQ(S_OK, log.QueryInterface(IID_IAppLog, &out));
    // The inner cast picks the IAppLog part of the object, whose address QueryInterface must
    // return.
    EXPECT_EQ(static_cast<void*>(static_cast<IAppLog*>(&log)), out);
    EXPECT_EQ(1, log.RefCount());

    GlobalLog.LogFormat("never %s", "enabled");
    EXPECT_EQ("", GlobalLog.CollectedText());
}

}  // namespace
