// The conversation memory across restarts and the owner's clear from the panel.
#pragma once

#include "daemon/core/daemon_context.h"
#include "daemon/core/daemon_settings.h"

namespace quelora {

// Once a cycle, before anything is read: a changed clear count from the panel forgets every
// conversation (and empties the file while remembering); with remembering on, the file is
// loaded once. A file that cannot be read, or of another version, is set aside under a new
// name and the memory starts empty, with one line in the run log.
void keep_memory_in_step(DaemonContext& ctx, const DaemonSettings& settings);

// Remembers an exchange that was seen sent, and writes the file while remembering.
void remember_sent_exchange(DaemonContext& ctx, const DaemonSettings& settings, const std::string& contact,
                            const std::string& message, const std::string& reply);

// "quelora_memory_dev.dat.bad" beside the memory file: where an unusable one is set aside.
std::filesystem::path set_aside_memory_file(const std::filesystem::path& memory_file);

}  // namespace quelora
