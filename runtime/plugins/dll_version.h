// CDllVersion: the version object a codec plug-in hands out through
// IDllBase::GetInterface; embedded in the plug-in's entry object.
#pragma once

#include <tarn/codec_plugin.h>

#include "runtime/app/object_block.h"

class CDllVersion : public CUnknownObject<CDllVersion, IDllVersion> {
public:
    CDllVersion(int kind, int version) : m_kind(kind), m_version(version) {}
    static REFIID Iid() { return IID_IDllVersion; }

    int STDMETHODCALLTYPE GetKind() override { return m_kind; }
    int STDMETHODCALLTYPE GetVersion() override { return m_version; }

private:
    int m_kind;
    int m_version;
};
