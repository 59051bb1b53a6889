/* Common ground of the public headers: the system's COM declarations.
 *
 * Every interface is declared with DECLARE_INTERFACE_ / STDMETHOD, which gives
 * C++ an abstract class (pure virtual __stdcall operations in table order) and
 * C a struct whose first member points at a table of function pointers. Each
 * declaration lists its operations in exact slot order, IUnknown's three first
 * where the interface is COM-style; plain abstract classes start at slot 0.
 *
 * IIDs are declared with DEFINE_GUID; one translation unit of the program
 * includes <initguid.h> first to define them (the library does so itself).
 */
#ifndef TARN_COM_H
#define TARN_COM_H

#include <windows.h>
#include <objbase.h>

#ifdef __cplusplus
#define TARN_EXTERN_C extern "C"
#else
#define TARN_EXTERN_C extern
#endif

/* A 64-bit time: signed count of 100-ns units since 1601-01-01 (FILETIME). */
typedef LONGLONG TARN_TIME;

#endif /* TARN_COM_H */
