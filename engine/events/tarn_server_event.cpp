/*
 * Widens a record's texts once, at construction, so the pointers the getters return stay valid
 * while the object lives.
 */
#include "engine/events/tarn_server_event.h"

#include "runtime/settings/text_utils.h"

CTarnServerEvent::CTarnServerEvent(const CServerEventRecord& record)
    : m_textA(WidenString(record.textA)),
      m_peerAddress(WidenString(record.peerAddress)),
      m_valueA(record.valueA),
      m_textB(WidenString(record.textB)),
      m_textC(WidenString(record.textC)),
      m_valueB(record.valueB),
      m_textD(WidenString(record.textD)) {}
