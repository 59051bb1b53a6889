// The plug-in's own definitions of the plug-in contract's IIDs.
#include <initguid.h>
#include <tarn/codec_plugin.h>
