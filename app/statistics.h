// The "Statistics" window: the share chart of the current user (what the priority rule gives each
// rating) in the platform's picture window, kept up to date while it is open.
#pragma once

#include <string>
#include <string_view>

namespace vantro {

inline constexpr std::string_view kStatisticsTitle = "Statistics";

// The popup entry: opens the window (user-interface thread). The catalogue is read by a job that
// holds BusyFlag; the window shows the chart once the job is done.
void ShowStatistics();

// From the tick (user-interface thread): while the window is open, draws it again when the user,
// the source, the filters or the catalogue file have changed since it was drawn.
void RefreshStatistics();

// The chart for user (0..9) of the catalogue at path with the filters of AppState: the drawing
// "tessidex stats --svg" makes of the same table. An empty chart when it cannot be read. The
// caller holds BusyFlag where other jobs may run.
std::string StatisticsSvg(const std::string& path, std::uint32_t user);

// Forgets what was drawn and any job in flight (tests).
void ResetStatistics();

}  // namespace vantro
