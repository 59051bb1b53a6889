/* Test-only entries that hand the C host a server object (ITarnServer) as a
 * client would hand it out: slot 5 of a connection without a network, so its
 * references are counted on itself. Only its creation and deletion cross
 * here; the host reaches everything else through the table. */
#ifndef ABI_SHIM_SERVER_H
#define ABI_SHIM_SERVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* A new server with index `index`, as its ITarnServer. */
void* abi_new_server(int index);
/* Stops and deletes a server made by abi_new_server. */
void abi_delete_server(void* server);

#ifdef __cplusplus
}
#endif

#endif /* ABI_SHIM_SERVER_H */
