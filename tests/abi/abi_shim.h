/* Test-only entries that hand the C host real objects of the library, as the
 * library would hand them to a host. Nothing else crosses here: everything
 * the host does with an object goes through its table. */
#ifndef ABI_SHIM_H
#define ABI_SHIM_H

#ifdef __cplusplus
extern "C" {
#endif

/* A new frame allocator as its IFrameAllocator; the host deletes it through
 * the table's deleting destructor. */
void* abi_new_frame_allocator(void);

/* A new camera frame buffer as its ICameraBuffer, with one reference. */
void* abi_new_camera_buffer(void);
/* Stores a new w x h picture of the allocator in the buffer, as a camera's
 * decoder does; returns the frame (the buffer holds the only reference). */
void* abi_camera_buffer_store_picture(void* buffer, void* allocator, int w, int h, long long time);

#ifdef __cplusplus
}
#endif

#endif /* ABI_SHIM_H */
