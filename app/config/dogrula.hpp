#pragma once

// Checking and normalising settings submitted from the settings page.

#include "config/config.hpp"
#include "temel/metinli_hata.hpp"

#include <string>

/// Trims the three address fields in place, checks the listen address, the Everything address and
/// the allowed origin in that order, stores the listen port as its plain digits, and replaces the
/// root list by its cleaned form (a root holding a control byte fails). Stops at the first failure;
/// the failure's text is the message the settings page shows.
MetinliHata dogrula(Config& cfg);

/// Trims an Everything address in place and checks it as `dogrula` does: an http URL whose host is
/// written "127.0.0.1" or "localhost". Fails with the message the settings page shows.
MetinliHata everythingAdresiDogrula(std::string& adres);
