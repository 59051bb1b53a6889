// The object block: reference counting, aggregation and creation hand-over
// shared by every interface implementation of both libraries (the pooled
// frames and the frame allocator count for themselves).
//
// A class derives from CUnknownObject<Derived, Interface>; its table is then
// the interface's operations, the deleting destructor, and last
// NonDelegatingQueryInterface. The block's five fields follow the table pointer.
#pragma once

#include <tarn/tarn_com.h>
#include <new>
#include <utility>

// An object that frees the objects it owns on their last Release; Destroy is
// its first virtual operation.
class CObjectOwner {
public:
    virtual void STDMETHODCALLTYPE Destroy(void* object) = 0;
};

struct CObjectBlock {
    volatile LONG refCount = 0;
    CObjectOwner* owner = nullptr;
    IUnknown* outer = nullptr;       // aggregating object; counts go there when set
    BOOL deleteOnRelease = FALSE;    // set by AttachNewObject only
    BOOL delegateToOuter = TRUE;     // QueryInterface goes to outer only with this set
};

inline bool IsEqualIidBytes(REFIID a, REFIID b) {
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Deleting destructor flags: bit 0 frees the memory after destruction.
enum : UINT { DELETE_FREE_MEMORY = 1 };

// The body of a deleting destructor slot: destroys the object and, with bit 0
// of the flags, frees its memory (taken with the ordinary allocator).
template <class T>
void RunDeletingDestructor(T* self, UINT flags) {
    self->~T();
    if (flags & DELETE_FREE_MEMORY)
        ::operator delete(self);
}

// QueryInterface of the classes that count for themselves (frames, their
// sub-objects, the frame allocator): IUnknown and the class's own IID answer
// with `self`, with a reference when `addRef`; the out pointer is written
// only on success.
inline HRESULT AnswerOwnInterface(IUnknown* self, REFIID own, REFIID iid, void** out, bool addRef) {
    if (!out)
        return E_POINTER;
    if (!IsEqualIidBytes(iid, IID_IUnknown) && !IsEqualIidBytes(iid, own))
        return E_NOINTERFACE;
    *out = self;
    if (addRef)
        self->AddRef();
    return S_OK;
}

template <class Derived, class Interface>
class CUnknownObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (m_block.outer && m_block.delegateToOuter)
            return m_block.outer->QueryInterface(iid, out);
        return NonDelegatingQueryInterface(iid, out);
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        if (m_block.outer)
            return m_block.outer->AddRef();
        return static_cast<ULONG>(InterlockedIncrement(&m_block.refCount));
    }

    ULONG STDMETHODCALLTYPE Release() override {
        // With an outer object the result is the outer's, and nothing of this
        // object is read afterwards: the outer's last Release may have freed it.
        if (m_block.outer)
            return m_block.outer->Release();
        LONG count = InterlockedDecrement(&m_block.refCount);
        if (count == 0 && m_block.deleteOnRelease) {
            if (m_block.owner)
                m_block.owner->Destroy(static_cast<Derived*>(this));
            else
                DeletingDestructor(DELETE_FREE_MEMORY);
        }
        return static_cast<ULONG>(count);
    }

    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) {
        RunDeletingDestructor(static_cast<Derived*>(this), flags);
    }

    // Answers IUnknown and Derived::Iid() with the object itself.
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, Derived::Iid())) {
            *out = static_cast<Interface*>(this);
            static_cast<Interface*>(this)->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    CObjectBlock& Block() { return m_block; }
    LONG RefCount() const { return m_block.refCount; }

    // Aggregation set-up, before the object is shared.
    void SetOuter(IUnknown* outer, BOOL delegateToOuter = TRUE) {
        m_block.outer = outer;
        m_block.delegateToOuter = delegateToOuter;
    }
    void SetOwner(CObjectOwner* owner) { m_block.owner = owner; }

protected:
    CUnknownObject() = default;
    // For an implementation base that takes constructor arguments.
    template <class... Args>
    explicit CUnknownObject(std::in_place_t, Args&&... args) : Interface(std::forward<Args>(args)...) {}
    ~CUnknownObject() = default;
    CUnknownObject(const CUnknownObject&) = delete;
    CUnknownObject& operator=(const CUnknownObject&) = delete;

    CObjectBlock m_block;
};

// Marks a new object as freed by its last Release, stores it in the holder and
// gives it its first reference.
template <class T, class H>
H*& AttachNewObject(H*& holder, T* object) {
    if (object)
        object->Block().deleteOnRelease = TRUE;
    holder = object;
    if (object)
        holder->AddRef();
    return holder;
}

// The holder takes over a reference that the caller already owns.
template <class H>
void AttachInterface(H*& holder, H* pointer) {
    if (holder)
        holder->Release();
    holder = pointer;
}

// Hands a new object out through `out` for one interface: count 1 on success,
// freed again when the object does not answer the IID.
template <class I, class T>
I** QueryNewObject(I** out, T* object, REFIID iid) {
    T* holder = nullptr;
    AttachNewObject(holder, object);
    *out = nullptr;
    if (holder) {
        holder->QueryInterface(iid, reinterpret_cast<void**>(out));
        holder->Release();
    }
    return out;
}

// The creation hand-over of the creating operations: `make` allocates and
// constructs the object (NULL when allocation fails). Returns TRUE when `out`
// was given (also when NULL was stored), FALSE for a NULL out.
template <class I, class Make>
BOOL CreateAndHandOver(I** out, REFIID iid, Make make) {
    I* temp = nullptr;
    auto* object = make();
    QueryNewObject(&temp, object, iid);
    BOOL given = out != nullptr;
    if (out) {
        *out = temp;
        if (temp)
            temp->AddRef();
    }
    if (temp)
        temp->Release();
    return given;
}
