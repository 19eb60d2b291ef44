#pragma once

// The process's start-up steps that follow the logger's first configuration.

namespace initialize {

// Prepares the process environment; called once at process start, right
// after logger::Initialize and before the command line is read:
//  1. the process time zone becomes UTC;
//  2. ".env" in the working directory fills in variables not set yet (a
//     missing file silently; one that cannot be read or parsed is ignored as
//     a whole, with a warning that names the line, never a value);
//  3. if LOGGER_CONFIG_BASE_URL is not blank, the log-configuration reload
//     task starts.
void Start();

}  // namespace initialize
