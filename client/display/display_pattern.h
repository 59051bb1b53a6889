// Screen patterns: how a video window is divided into cells. A pattern is a
// lattice of columns x rows, up to 64 areas in whole lattice units (one per
// cell, in cell order), a panel rectangle mapped along with the cells, an
// icon number and a name.
//
// CDisplayPattern is a COM-style object (its last Release destroys it when it
// was handed out with AttachNewObject) and a plain value at the same time:
// copies take the pattern's values and start with a reference count of their
// own. Its table has no deleting destructor: NonDelegatingQueryInterface
// follows the interface's operations directly.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/app/object_block.h"

extern const IID IID_IDisplayPattern;

struct IDisplayPattern : public IUnknown {
    virtual SIZE* STDMETHODCALLTYPE GetLattice(SIZE* out) = 0;          // columns, rows
    virtual RECT* STDMETHODCALLTYPE GetPanel(RECT* out) = 0;            // lattice units
    virtual int STDMETHODCALLTYPE GetAreaCount() = 0;
    // Area `index` in lattice units; (0, 0, 0, 0) for an index outside the areas.
    virtual RECT* STDMETHODCALLTYPE GetArea(RECT* out, int index) = 0;
    virtual int STDMETHODCALLTYPE GetIcon() = 0;
};

class CDisplayPattern final : public IDisplayPattern {
public:
    // The cell map holds 64 cells; areas beyond that are never read.
    enum { kMaxAreas = 64 };

    CDisplayPattern();
    CDisplayPattern(const CDisplayPattern& other);
    CDisplayPattern& operator=(const CDisplayPattern& other);
    ~CDisplayPattern() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    SIZE* STDMETHODCALLTYPE GetLattice(SIZE* out) override;
    RECT* STDMETHODCALLTYPE GetPanel(RECT* out) override;
    int STDMETHODCALLTYPE GetAreaCount() override;
    RECT* STDMETHODCALLTYPE GetArea(RECT* out, int index) override;
    int STDMETHODCALLTYPE GetIcon() override;
    // Answers IUnknown and IDisplayPattern.
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out);

    static REFIID Iid() { return IID_IDisplayPattern; }
    CObjectBlock& Block() { return m_block; }

    // The default pattern: icon 0, lattice 1 x 1, name "L1", empty panel,
    // sidebar (0, 0), one area (0, 0, 1, 1).
    void Reset();

    void SetIcon(int icon) { m_icon = icon; }
    void SetLattice(int columns, int rows) {
        m_columns = columns;
        m_rows = rows;
    }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetPanel(const RECT& panel) { m_panel = panel; }
    void SetSidebar(int first, int second) {
        m_sidebar[0] = first;
        m_sidebar[1] = second;
    }
    const int* GetSidebar() const { return m_sidebar; }
    void ClearAreas() { m_areas.clear(); }
    // FALSE (nothing stored) once the pattern holds kMaxAreas areas.
    BOOL AddArea(const RECT& area);

private:
    void CopyValues(const CDisplayPattern& other);

    CObjectBlock m_block;
    int m_icon;
    int m_columns;
    int m_rows;
    std::string m_name;
    RECT m_panel;
    std::vector<RECT> m_areas;
    int m_sidebar[2];   // kept and copied; nothing reads it
};
