/*
 * Hands out nodes of one size from blocks and finds a freed node's block through the header in
 * front of its payload. Allocate takes from the first listed block and unlists it when its last
 * node goes; Free lists a full block again when a node comes back and deletes it when none is in
 * use. Callers see payload addresses only, kHeader bytes past the header.
 */
#include "runtime/tasks/task_node_pool.h"

CTaskNodePool::~CTaskNodePool() {
    // Blocks still holding nodes belong to a container that did not empty
    // itself; only listed blocks are known here.
    while (m_free) {
        // Unlist moves m_free on to the next block, which is what ends this loop.
        Block* block = m_free;
        Unlist(block);
        ::operator delete(block);
    }
}

void CTaskNodePool::Unlist(Block* block) {
    if (!block->listed)
        return;
    if (block->prev)
        block->prev->next = block->next;
    else
        m_free = block->next;
    if (block->next)
        block->next->prev = block->prev;
    block->prev = block->next = nullptr;
    block->listed = false;
}

void CTaskNodePool::ListFront(Block* block) {
    block->prev = nullptr;
    block->next = m_free;
    if (m_free)
        m_free->prev = block;
    m_free = block;
    block->listed = true;
}

void* CTaskNodePool::Allocate(size_t size) {
    if (m_nodeSize == 0)
        m_nodeSize = size;
    if (size != m_nodeSize) {
        // The NULL block sends Free to its heap branch; such a node is not part of m_blocks or of
        // the list.
        auto* header = static_cast<NodeHeader*>(::operator new(kHeader + size));
        header->block = nullptr;
        return reinterpret_cast<char*>(header) + kHeader;
    }

    Block* block = m_free;
    if (!block) {
        // On a 64-bit build a node size of 20 makes slots of 16 + 24 = 40 bytes.
        const size_t slot = SlotSize();
        const size_t head = (sizeof(Block) + 7) & ~size_t(7);
        char* memory = static_cast<char*>(::operator new(head + slot * kNodesPerBlock));
        block = reinterpret_cast<Block*>(memory);
        block->prev = block->next = nullptr;
        block->inUse = 0;
        block->listed = false;
        block->freeNodes = nullptr;
        // Slot 0 is handed out below; 1..1023 are chained in address order.
        char* first = memory + head;
        // Pushing to the front from the highest slot down leaves slot 1 at the head of the chain.
        for (unsigned i = kNodesPerBlock - 1; i >= 1; --i) {
            auto* node = reinterpret_cast<NodeHeader*>(first + i * slot);
            node->block = block;
            node->next = block->freeNodes;
            block->freeNodes = node;
        }
        auto* node = reinterpret_cast<NodeHeader*>(first);
        node->block = block;
        node->next = nullptr;
        ++m_blocks;
        ListFront(block);
        block->inUse = 1;
        return reinterpret_cast<char*>(node) + kHeader;
    }

    // A listed block has at least one free node, so this is never NULL; the Unlist below keeps
    // that true.
    NodeHeader* node = block->freeNodes;
    block->freeNodes = node->next;
    ++block->inUse;
    if (!block->freeNodes)
        Unlist(block);
    return reinterpret_cast<char*>(node) + kHeader;
}

void CTaskNodePool::Free(void* payload) {
    if (!payload)
        return;
    auto* node = reinterpret_cast<NodeHeader*>(static_cast<char*>(payload) - kHeader);
    Block* block = node->block;
    if (!block) {
        ::operator delete(node);
        return;
    }
    node->next = block->freeNodes;
    block->freeNodes = node;
    // The block must leave the list before it is deleted, or m_free and its neighbours would point
    // to freed memory.
    if (--block->inUse == 0) {
        Unlist(block);
        --m_blocks;
        ::operator delete(block);
        return;
    }
    // A full block was off the list; its first returned node puts it in front, so the next
    // Allocate takes that node.
    if (!block->listed)
        ListFront(block);
}
