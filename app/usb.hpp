#pragma once

// The removable-drive routes below "/usb".

#include "http_sunucu.hpp"

/// Answers the request when its path and method are one of the drive routes and returns true;
/// otherwise writes nothing and returns false.
asio::awaitable<bool> usbIslemi(Istek& istek, Yanit& yanit);
