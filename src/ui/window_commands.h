#pragma once

// Commands of the window besides its control ids (batch/controls.h).
namespace command {
inline constexpr int kQuit = 3;  // the "Quit" button
inline constexpr int kAbout = 104;
inline constexpr int kMenuQuit = 105;
inline constexpr int kFirstPreset = 32777;
inline constexpr int kLastPreset = 32795;
}  // namespace command
