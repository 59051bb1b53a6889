// Base of the fixtures over the test recording server's archive: the sample
// Motion JPEG plug-in (beside the program) as the codec table, the director
// connected with its logins reset, the archive emptied and its faults off.
#pragma once

#include <stdlib.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "../link/server_link_fixture.h"
#include "director_fixture.h"
#include "engine/media/codec_registry.h"
#include "mjpeg_plugin.h"

class ArchiveDirectorTest : public DirectorTest {
protected:
    // Call through ASSERT_NO_FATAL_FAILURE from SetUp.
    void SetUpArchive() {
        ASSERT_TRUE(plugin.Load());
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        director.Call("archive-clear");
        director.Call("archive-fault reset");
        today = _strtoi64(director.Call("archive-today").c_str(), nullptr, 10);
    }
    void TearDownArchive() {
        ClearVideoCodecTable();
        director.Call("archive-fault reset");
    }

    // The messages of one type the client sent on the video link, and one
    // field of such a message as the server decodes it.
    std::vector<ServerRecord> Sent(int type) {
        std::vector<ServerRecord> out;
        for (const ServerRecord& r : director.Records(video))
            if (r.type == type) out.push_back(r);
        return out;
    }
    std::string Field(const ServerRecord& r, const char* key) {
        return DecodedField(director.Call("decode " + std::to_string(video) + " " + std::to_string(r.index)), key);
    }

    CMjpegPlugin plugin;
    int video = 0;       // the video link's id at the server
    int64_t today = 0;   // the server's local midnight, 100-ns units
};
