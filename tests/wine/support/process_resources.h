// What this process holds in handles, counted in ways that Wine 8 answers too: there
// GetGuiResources reports 0 GDI and USER objects and GetProcessHandleCount reports 0 handles,
// whatever the process has open.
#pragma once

#include <string>

namespace quelora::winetest {

struct ResourceUse {
  long kernel_handles = -1;  // this process's entries in the system handle table; -1 if unreadable
  long free_gdi_slots = 0;   // GDI objects the process could still create; a GDI leak lowers it
};

ResourceUse measure_resources();

// "handles A -> B, free GDI slots C -> D", for a check's detail.
std::string describe_change(const ResourceUse& before, const ResourceUse& after);

// The documented counters as this system reports them, for a note in the test output.
std::string reported_counters();

}  // namespace quelora::winetest
