// Defines every IID of the public headers once for the library.
#include <initguid.h>
#include <tarn/frames.h>
#include <tarn/codec_plugin.h>
#include <tarn/app_log.h>
#include <tarn/tasks.h>
#include <tarn/notify.h>
#include <tarn/video_plugin.h>
#include <tarn/client.h>
#include <tarn/camera_buffer.h>
#include <tarn/server.h>
#include <tarn/ptz.h>
#include <tarn/camera.h>
#include <tarn/audio.h>
#include <tarn/inout.h>
#include <tarn/events.h>
#include <tarn/avi_writer.h>
#include <tarn/arch_browser.h>
