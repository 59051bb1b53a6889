// Builds the display factory and a screen pattern for the C test program,
// which reaches them only through their tables.
#include "client/display/display_factory.h"
#include "client/display/display_pattern.h"

extern "C" {

// A display factory as its IDisplayFactory, with the first reference.
void* AbiNewDisplayFactory(void) {
    CDisplayFactory* factory = nullptr;
    AttachNewObject(factory, new CDisplayFactory);
    return static_cast<IDisplayFactory*>(factory);
}

// A 2 x 2 pattern (icon 3, panel (0, 0, 2, 1)) as its IDisplayPattern, with
// the first reference; the last Release destroys it.
void* AbiNewDisplayPattern(void) {
    CDisplayPattern* pattern = nullptr;
    AttachNewObject(pattern, new CDisplayPattern);
    pattern->ClearAreas();
    pattern->SetLattice(2, 2);
    pattern->SetIcon(3);
    pattern->SetPanel({0, 0, 2, 1});
    pattern->AddArea({0, 0, 1, 1});
    pattern->AddArea({1, 0, 2, 1});
    pattern->AddArea({0, 1, 1, 2});
    pattern->AddArea({1, 1, 2, 2});
    return static_cast<IDisplayPattern*>(pattern);
}

}  // extern "C"
