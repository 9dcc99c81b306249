// Control, command and timer ids that several subsystems use. The main window's full control
// table lives with its layout; these are the ids other subsystems reach across to.
#pragma once

#include <cstdint>

namespace vantro::ids {

// Commands and buttons.
inline constexpr std::uint32_t kPlayStop = 1000;
inline constexpr std::uint32_t kSkip = 1004;
inline constexpr std::uint32_t kAltModeCombo = 5000;  // also the command that reads it
inline constexpr std::uint32_t kRestart = 5200;
inline constexpr std::uint32_t kBack = 5201;
inline constexpr std::uint32_t kDiscButton = 5202;
inline constexpr std::uint32_t kNowPlayingName = 5203;
inline constexpr std::uint32_t kRatingButton = 5205;
inline constexpr std::uint32_t kPositionSlider = 5210;
// Beside the slider: the tune's elapsed and total time.
inline constexpr std::uint32_t kTimeLabel = 5225;
inline constexpr std::uint32_t kImportSourceCombo = 5213;
inline constexpr std::uint32_t kUserCombo = 5221;
inline constexpr std::uint32_t kSourceModeCombo = 5222;
inline constexpr std::uint32_t kOpenSource = 5223;
inline constexpr std::uint32_t kSourcePathField = 5224;
inline constexpr std::uint32_t kFullScreenToggle = 5250;
inline constexpr std::uint32_t kStatusLine = 5300;
inline constexpr std::uint32_t kSourceLine = 5301;
inline constexpr std::uint32_t kPreparedLine = 5303;
inline constexpr std::uint32_t kViewCombo = 7000;
inline constexpr std::uint32_t kHelp = 2000;
inline constexpr std::uint32_t kMaximise = 2005;
inline constexpr std::uint32_t kDatabaseOptions = 2013;
inline constexpr std::uint32_t kBlitzBuild = 2016;
// Between the mini window and the full layout, whatever the window manager offers.
inline constexpr std::uint32_t kFullWindow = 2025;
inline constexpr std::uint32_t kStatistics = 2030;  // popup entry "Statistics"
// Commands of the player beside the window's buttons: hold or resume the tune (Space and the
// tray), and the loudness a step up or down (the + and - keys).
inline constexpr std::uint32_t kPauseResume = 2019;
inline constexpr std::uint32_t kVolumeUp = 2020;
inline constexpr std::uint32_t kVolumeDown = 2021;

// The PlayQueue report list view. Windows gave it no id; this one lies outside every view range
// so that switching views never hides it.
inline constexpr std::uint32_t kQueueList = 5500;

// System-menu entries.
inline constexpr std::uint32_t kSysMenuPlay = 1;
inline constexpr std::uint32_t kSysMenuSkip = 3;
inline constexpr std::uint32_t kSysMenuFullWindow = 5;

// Timers of the main window.
inline constexpr std::uint32_t kTimerTick = 1;      // 1000 ms, the play-cycle heartbeat
inline constexpr std::uint32_t kTimerDeferred = 2;  // 100 or 1000 ms, deferred actions
inline constexpr std::uint32_t kTimerBlitz = 3;     // 1000 ms, BlitzBuild stepping
inline constexpr std::uint32_t kTickPeriodMs = 1000;

}  // namespace vantro::ids
