/* Loads the two libraries beside this program and prints what it finds. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

typedef void* (__stdcall *EntryFn)(void);

static int probe(const char* dll, const char* export_name, int quiet) {
    HMODULE module = LoadLibraryA(dll);
    if (!module) {
        if (!quiet) printf("%s: not loaded (error %lu)\n", dll, GetLastError());
        return 1;
    }
    EntryFn entry = (EntryFn)(void*)GetProcAddress(module, export_name);
    if (!quiet) {
        printf("%s: loaded\n", dll);
        printf("  %s: %s\n", export_name, entry ? "exported" : "missing");
        if (entry) printf("  %s() = %p\n", export_name, entry());
    }
    FreeLibrary(module);
    return entry ? 0 : 1;
}

int main(int argc, char** argv) {
    int quiet = argc > 1 && strcmp(argv[1], "--quiet") == 0;
    int failures = probe("tarn_sdk.dll", "GetTarnClientFactory", quiet);
    failures += probe("kelx_sound_g7221.dll", "GetDllIfBase", quiet);
    return failures ? 1 : 0;
}
