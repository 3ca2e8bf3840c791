// The few facts and calls that differ between operating systems, for modules that otherwise have none
// (os_posix.cpp, os_windows.cpp). Texts are UTF-8 on every system; the Windows twin converts at the
// system boundary. Thread-safe unless a function says otherwise.
#pragma once

#include <ctime>
#include <string>

namespace mireval::os {

// The user's home folder from the environment (HOME; on Windows USERPROFILE), "" when unset.
std::string homeDir();

// Sets an environment variable for this process and the children it starts afterwards. Not safe
// while another thread reads the environment.
void setEnvironment(const char* name, const std::string& value);

// ".exe" on Windows, "" elsewhere.
const char* executableSuffix();

// `when` in the local time zone.
std::tm localTime(std::time_t when);

// A terminating signal's name in lower case ("killed"); Windows has no signals and gives the number.
std::string signalName(int signal);

// Whether a listening socket should set SO_REUSEADDR. On POSIX it only allows rebinding over
// connections in TIME_WAIT; on Windows it would let a second listener share the port, which a
// "port in use" probe must detect.
bool listenersReuseAddress();

// A Windows program built as a window program has no console of its own: started from one, its output
// goes there (unless already redirected). Does nothing on POSIX. Call first thing in main.
void useParentConsole();

}  // namespace mireval::os
