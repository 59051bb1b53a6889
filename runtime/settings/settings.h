// The host executable's folder and the settings file "kels.ini" beside it.
// Every read builds the path and opens the file afresh; a missing file,
// section or key gives the caller's default.
#pragma once

#include <string>

// Full path of the host executable cut before its last backslash.
std::string GetAppFolder();
// GetAppFolder + "\kels.ini".
std::string GetKelsIniPath();

// Any section of "kels.ini" (GetPrivateProfileIntA / GetPrivateProfileStringA).
int GetSettingsInt(const char* section, const char* key, int defaultValue);
// At most 1023 characters.
std::string GetSettingsString(const char* section, const char* key, const char* defaultValue);

int GetKelsInt(const char* key, int defaultValue);                              // section KELS
std::string GetKelsString(const char* key, const char* defaultValue);           // section KELS
int GetKelcInt(const char* key, int defaultValue);                              // section KELC

// Every key of "kels.ini" the system reads, with its default.
namespace settings {
constexpr char kSectionKels[] = "KELS";
constexpr char kSectionKelc[] = "KELC";
constexpr char kSectionHardware[] = "HARDWARE";

constexpr char kFramePoolCleanupInterval[] = "frame_pool_cleanup_interval";   // KELS, seconds; 0 = off
constexpr int kFramePoolCleanupIntervalDefault = 10;
constexpr char kSessionTimeoutSec[] = "session_timeout_sec";                   // KELC, seconds
constexpr int kSessionTimeoutSecDefault = 10;
constexpr char kDisplayCellSizeX[] = "display.cell.size.x";                    // KELS; below 1 means 1
constexpr int kDisplayCellSizeXDefault = 100;
constexpr char kDisplayCellSizeY[] = "display.cell.size.y";
constexpr int kDisplayCellSizeYDefault = 15;
constexpr char kDisplayFontSize1[] = "display.font.size.1";
constexpr int kDisplayFontSize1Default = 15;
constexpr char kDisplayFontSize2[] = "display.font.size.2";
constexpr int kDisplayFontSize2Default = 15;
constexpr char kDisplayFontSize3[] = "display.font.size.3";
constexpr int kDisplayFontSize3Default = 18;
constexpr char kDisplayFontName1[] = "display.font.name.1";                    // KELS, at most 31 characters
constexpr char kDisplayFontName2[] = "display.font.name.2";
constexpr char kDisplayFontName3[] = "display.font.name.3";
constexpr char kDisplayFontNameDefault[] = "Tahoma";
constexpr char kForceProcessor[] = "force_processor";                          // HARDWARE; 0 = detect
constexpr int kForceProcessorDefault = 0;
}  // namespace settings
