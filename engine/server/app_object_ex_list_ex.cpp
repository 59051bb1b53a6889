/*
 * Starts a node's children in the order they were added and stops them in reverse, so each child
 * is stopped before those started ahead of it.
 */
#include "engine/server/app_object_ex_list_ex.h"

void CAppObjectExListEx::Add(CAppObjectEx* node) {
    if (node) m_children.push_back(node);
}

BOOL CAppObjectExListEx::StartAll() {
    BOOL result = TRUE;
    for (CAppObjectEx* child : m_children)
        if (!child->Start()) result = FALSE;
    m_started = TRUE;
    return result;
}

BOOL CAppObjectExListEx::StopAll() {
    m_started = FALSE;
    BOOL result = TRUE;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (!(*it)->Stop()) result = FALSE;
    return result;
}
