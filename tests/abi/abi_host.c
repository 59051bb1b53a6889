/* The C test host: runs every suite and reports. */
#include "abi_check.h"

#include <stdio.h>

int abi_passed;
int abi_failed;

/* {00000000-0000-0000-C000-000000000046} */
const AbiGuid abi_iid_unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

void abi_check_int(const char* file, int line, const char* what, long long got, long long expected) {
    if (got == expected) {
        ++abi_passed;
        return;
    }
    ++abi_failed;
    printf("FAIL %s:%d: %s: got %lld (0x%llx), expected %lld (0x%llx)\n", file, line, what, got,
           (unsigned long long)got, expected, (unsigned long long)expected);
}

void abi_check_ptr(const char* file, int line, const char* what, const void* got, const void* expected) {
    if (got == expected) {
        ++abi_passed;
        return;
    }
    ++abi_failed;
    printf("FAIL %s:%d: %s: got %p, expected %p\n", file, line, what, got, expected);
}

void abi_check_true(const char* file, int line, const char* what, int condition) {
    if (condition) {
        ++abi_passed;
        return;
    }
    ++abi_failed;
    printf("FAIL %s:%d: %s: got false, expected true\n", file, line, what);
}

void abi_check_query(const char* file, int line, const char* what, void* object, const AbiGuid* iid,
                     int32_t expectedResult, const void* expectedOut) {
    void* out = SENTINEL;
    abi_check_int(file, line, what, ABI_QUERY_INTERFACE(object, iid, &out), expectedResult);
    abi_check_ptr(file, line, what, out, expectedOut);
}

static const struct {
    const char* name;
    void (*run)(void);
} suites[] = {
    {"frames", abi_frames_suite},
    {"client", abi_client_suite},
    {"camera buffer", abi_camera_buffer_suite},
    {"cameras", abi_cameras_suite},
    {"audio channel, input, output", abi_inout_audio_suite},
    {"server events", abi_server_events_suite},
    {"server", abi_server_suite},
    {"tasks and notifiers", abi_tasks_suite},
    {"AVI writer", abi_avi_writer_suite},
    {"display factory, GDI back-end, screen pattern", abi_display_suite},
    {"audio player", abi_audio_player_suite},
    {"video view", abi_video_view_suite},
    {"archive map view", abi_arch_map_view_suite},
};

int main(void) {
    size_t i;
    for (i = 0; i < sizeof(suites) / sizeof(suites[0]); ++i) {
        int failedBefore = abi_failed;
        suites[i].run();
        printf("%s: %s\n", suites[i].name, abi_failed == failedBefore ? "ok" : "FAILED");
    }
    printf("%d passed, %d failed\n", abi_passed, abi_failed);
    fflush(stdout);
    return abi_failed ? 1 : 0;
}
