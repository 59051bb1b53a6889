// One PTZ command as the dome control builds it and the camera sends it in
// MsgPtzCommand: a command code and six parameters, 0.0 where the command
// takes none.
#pragma once

struct PtzCommand {
    double parameters[6];
    int code;
};
