// Node pool of one task container: nodes are carved from blocks of 1024; a
// block on the pool's list still has free nodes, a block whose nodes are all
// back is freed at once. Not locked: the container's lock guards it.
#pragma once

#include <cstddef>
#include <new>

class CTaskNodePool {
public:
    static constexpr unsigned kNodesPerBlock = 1024;

    CTaskNodePool() = default;
    ~CTaskNodePool();
    CTaskNodePool(const CTaskNodePool&) = delete;
    CTaskNodePool& operator=(const CTaskNodePool&) = delete;

    // A node of `size` bytes, 8-byte aligned. The first size asked for is the
    // pool's node size; other sizes come from the heap one by one.
    void* Allocate(size_t size);
    void Free(void* node);

    unsigned BlockCount() const { return m_blocks; }

private:
    struct Block;
    struct NodeHeader {
        Block* block;      // NULL for a node taken from the heap alone
        NodeHeader* next;  // chain of free nodes of the block (free nodes only)
    };
    struct Block {
        Block* prev;       // list of blocks with free nodes
        Block* next;
        NodeHeader* freeNodes;
        unsigned inUse;
        bool listed;
    };

    // Header in front of each node's payload, padded to keep it 8-byte aligned.
    static constexpr size_t kHeader = (sizeof(NodeHeader) + 7) & ~size_t(7);
    size_t SlotSize() const { return kHeader + ((m_nodeSize + 7) & ~size_t(7)); }
    void Unlist(Block* block);
    void ListFront(Block* block);

    size_t m_nodeSize = 0;
    Block* m_free = nullptr;   // blocks with free nodes; first is used first
    unsigned m_blocks = 0;
};

// std allocator over a CTaskNodePool, so the standard containers' nodes come
// from the container's own pool.
template <class T>
struct CTaskNodeAllocator {
    using value_type = T;

    explicit CTaskNodeAllocator(CTaskNodePool* pool) : pool(pool) {}
    template <class U>
    CTaskNodeAllocator(const CTaskNodeAllocator<U>& other) : pool(other.pool) {}

    T* allocate(size_t n) { return static_cast<T*>(pool->Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { pool->Free(p); }

    template <class U>
    bool operator==(const CTaskNodeAllocator<U>& other) const { return pool == other.pool; }
    template <class U>
    bool operator!=(const CTaskNodeAllocator<U>& other) const { return pool != other.pool; }

    CTaskNodePool* pool;
};
