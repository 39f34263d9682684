/*
 * Defines the log and live count that tracked elements share, and extracts the requested
 * capacities from the recorder's events.
 */
#include "da_recorder.h"

#include <cstdlib>

std::vector<std::string> cTracked::s_Log;
int cTracked::s_Live = 0;

std::vector<unsigned> cDARecorder::Capacities() const {
    std::vector<unsigned> capacities;
    // In "resize 4 12" the number after the last space, 12, is the capacity.
    for (const std::string& event : m_Events)
        if (event.rfind("resize ", 0) == 0)
            capacities.push_back(
                static_cast<unsigned>(std::strtoul(event.substr(event.rfind(' ') + 1).c_str(), nullptr, 10)));
    return capacities;
}
