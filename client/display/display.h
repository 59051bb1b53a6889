// IDisplay: the empty base shared by everything that takes part in drawing
// video cells (the display factory, the display back-ends, the display
// surface and the display side of the camera settings). It has no operations
// and adds nothing to an object's layout.
#pragma once

class IDisplay {
protected:
    IDisplay() = default;
    ~IDisplay() = default;
};
