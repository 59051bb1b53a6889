/* Checks and the table walk of the C test host.
 *
 * Every check counts as passed or failed; a failure prints its place, what was
 * checked and "got X, expected Y". The host's closing line is
 * "N passed, N failed" and its exit code is non-zero when anything failed.
 */
#ifndef ABI_CHECK_H
#define ABI_CHECK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern int abi_passed;
extern int abi_failed;

void abi_check_int(const char* file, int line, const char* what, long long got, long long expected);
void abi_check_ptr(const char* file, int line, const char* what, const void* got, const void* expected);
void abi_check_true(const char* file, int line, const char* what, int condition);

#define CHECK_INT(what, got, expected) abi_check_int(__FILE__, __LINE__, what, (long long)(got), (long long)(expected))
#define CHECK_PTR(what, got, expected) abi_check_ptr(__FILE__, __LINE__, what, (const void*)(got), (const void*)(expected))
#define CHECK_TRUE(what, condition) abi_check_true(__FILE__, __LINE__, what, (condition) != 0)

/* Calling conventions of every table slot. */
#define ABI_CALL __stdcall

/* The function in table slot `slot` of an object (whose first field is its
 * table pointer), as the host sees it: no names, only positions. */
#define ABI_SLOT(object, slot) ((*(void* const* const*)(object))[slot])

/* IIDs as the 16 bytes of a GUID. */
typedef struct AbiGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} AbiGuid;

/* IUnknown, slots 0 to 2 of every COM-style table. */
typedef int32_t(ABI_CALL* AbiQueryInterface)(void* self, const AbiGuid* iid, void** out);
typedef uint32_t(ABI_CALL* AbiAddRef)(void* self);
typedef uint32_t(ABI_CALL* AbiRelease)(void* self);

#define ABI_QUERY_INTERFACE(object, iid, out) ((AbiQueryInterface)ABI_SLOT(object, 0))(object, iid, out)
#define ABI_ADDREF(object) ((AbiAddRef)ABI_SLOT(object, 1))(object)
#define ABI_RELEASE(object) ((AbiRelease)ABI_SLOT(object, 2))(object)

#define ABI_S_OK 0
#define ABI_E_NOINTERFACE ((int32_t)0x80004002)
#define ABI_E_POINTER ((int32_t)0x80004003)

extern const AbiGuid abi_iid_unknown;

/* Preset into out-parameters so an untouched one shows. */
#define SENTINEL ((void*)0xdeadbeef)

/* QueryInterface (slot 0) with the out pointer preset to SENTINEL: checks the
 * result and what was left in the out pointer (SENTINEL: not written). */
void abi_check_query(const char* file, int line, const char* what, void* object, const AbiGuid* iid,
                     int32_t expectedResult, const void* expectedOut);
#define CHECK_QUERY(what, object, iid, result, out) abi_check_query(__FILE__, __LINE__, what, object, iid, result, out)

/* One suite per family of host-facing interfaces. */
void abi_frames_suite(void);
void abi_client_suite(void);
void abi_camera_buffer_suite(void);
void abi_cameras_suite(void);
void abi_inout_audio_suite(void);
void abi_server_events_suite(void);
void abi_server_suite(void);
void abi_tasks_suite(void);
void abi_avi_writer_suite(void);
void abi_display_suite(void);
void abi_audio_player_suite(void);
void abi_video_view_suite(void);
void abi_arch_map_view_suite(void);

#endif /* ABI_CHECK_H */
