#pragma once

// Starting the program at the user's logon.

#include <boost/system/error_code.hpp>

/// Registers (`acik`) or unregisters the running executable in the current user's Run key, under
/// the value name "SenvarDosyaSunucusu". Unregistering a missing value is success.
boost::system::error_code otomatikBaslatAyarla(bool acik);
