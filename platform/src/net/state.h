// State shared by the files of the net area.
#pragma once

namespace kq::net::detail {

// True while some WSAStartup is not yet matched by a WSACleanup.
bool StartupActive();

}  // namespace kq::net::detail
