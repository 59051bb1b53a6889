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

/* A frame allocator, a UI-thread queue on the calling thread and a started
 * worker pool of one thread, as a client's services; freed together. */
void* abi_new_client_services(void);
void abi_free_client_services(void* services);
void* abi_client_services_ui_queue(void* services);
/* The services' frame allocator (IFrameAllocator). */
void* abi_client_services_frames(void* services);
/* A new 16-bit PCM frame (IFrame, one reference) of `samples` samples of a
 * tone, as a client's audio channel hands them to its notifiers. */
void* abi_new_pcm_frame(void* allocator, int channel, long long time, int rate, int samples);
/* A client over the services as its ITarnClient with the only reference
 * (the services must outlive it); 1 when out was given. */
int abi_new_client(void* services, void** out);

/* A new camera frame buffer as its ICameraBuffer, with one reference. */
void* abi_new_camera_buffer(void);
/* Stores a new w x h picture of the allocator in the buffer, as a camera's
 * decoder does; returns the frame (the buffer holds the only reference). */
void* abi_camera_buffer_store_picture(void* buffer, void* allocator, int w, int h, long long time);

/* A server's audio channels, inputs and outputs without a connection, as
 * the server's getters hand them out: channel 3 ("Hall", present, status A
 * 1), input 2 ("Door", present, alarm) and output 5 ("Siren", present, on).
 * Freed with abi_delete_inout_audio. */
typedef struct AbiInoutAudio {
    void* audioChannel; /* ITarnAudioChannel */
    void* input;        /* ITarnInput */
    void* output;       /* ITarnOutput */
    void* owner;
} AbiInoutAudio;
void abi_new_inout_audio(AbiInoutAudio* out);
void abi_delete_inout_audio(AbiInoutAudio* objects);

/* A started server-event listener (ITarnServerEvents, not listening) that
 * holds one event: text A "A", peer "10.0.0.1", value A 7, text B "B", text
 * C "C", value B -2, text D "D". Freed with abi_delete_server_events. */
void* abi_new_server_events(void);
void abi_delete_server_events(void* events);

#ifdef __cplusplus
}
#endif

#endif /* ABI_SHIM_H */
