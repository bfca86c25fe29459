// Stand-in for the Run key: the value lives in this process only, as it would be written, so
// that the settings logic runs and tests can see what a save registered.

#include "platform/autostart.hpp"

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

std::mutex degerMu;
std::optional<std::string> deger;

}  // namespace

result<std::string> calisanProgramYolu() {
  // readlink does not say whether it cut the path short; a buffer it fills completely is grown.
  std::string yol(256, '\0');
  for (;;) {
    ssize_t const n = readlink("/proc/self/exe", yol.data(), yol.size());
    if (n < 0) return error_code(errno, boost::system::system_category());
    if (static_cast<std::size_t>(n) < yol.size()) {
      yol.resize(static_cast<std::size_t>(n));
      return yol;
    }
    yol.resize(yol.size() * 2);
  }
}

error_code otomatikBaslatKaydet() {
  auto yol = calisanProgramYolu();
  if (!yol) return yol.error();
  std::lock_guard kilit(degerMu);
  deger = "\"" + *yol + "\"";
  return {};
}

error_code otomatikBaslatKaldir() {
  std::lock_guard kilit(degerMu);
  deger.reset();
  return {};
}

result<std::optional<std::string>> otomatikBaslatDegeri() {
  std::lock_guard kilit(degerMu);
  return deger;
}

}  // namespace platform
