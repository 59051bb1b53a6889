/* Test-only entries that hand the C host a server's cameras, as a server's
 * getters would, over a connected server of protocol version 25 that keeps
 * every message the cameras send. */
#ifndef ABI_CAMERA_SHIM_H
#define ABI_CAMERA_SHIM_H

#ifdef __cplusplus
extern "C" {
#endif

/* 32 cameras; every camera's state view uses a 1280 x 1024 screen. */
void* abi_new_cameras(void);
void abi_delete_cameras(void* cameras);
/* Camera `index` as its ITarnVideoChannel, and its state view as its
 * ICameraStateView (both borrowed). */
void* abi_camera_channel(void* cameras, int index);
void* abi_camera_state_view(void* cameras, int index);
/* The oldest message sent and not yet taken: its type and up to `capacity`
 * payload bytes; the payload length, or -1 when nothing is left. */
int abi_cameras_take_message(void* cameras, int* type, unsigned char* payload, int capacity);

#ifdef __cplusplus
}
#endif

#endif /* ABI_CAMERA_SHIM_H */
