// The core's platform functions on POSIX systems (the native build and its tests).

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kern/plattform.hpp"

namespace kern::plattform {
namespace {

std::string fehler_text(int nummer) { return std::strerror(nummer); }

bool alles_schreiben(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t fertig = 0;
  while (fertig < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + fertig, bytes.size() - fertig);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    fertig += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Ergebnis schreiben_dauerhaft(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(fehler_text(errno));
  if (!alles_schreiben(fd, bytes) || ::fsync(fd) != 0) {
    const int nummer = errno;
    ::close(fd);
    return std::unexpected(fehler_text(nummer));
  }
  if (::close(fd) != 0) return std::unexpected(fehler_text(errno));
  return {};
}

Ergebnis ersetzen_dauerhaft(const std::filesystem::path& von, const std::filesystem::path& nach) {
  if (::rename(von.c_str(), nach.c_str()) != 0) return std::unexpected(fehler_text(errno));
  // The rename lives in the folder: flush it too, or a power cut may bring the old name back.
  std::filesystem::path ordner = nach.parent_path();
  if (ordner.empty()) ordner = ".";
  const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return {};
}

bool anhaengen(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = alles_schreiben(fd, bytes);
  ::close(fd);
  return ok;
}

std::uint32_t prozess_id() { return static_cast<std::uint32_t>(::getpid()); }

// Linux keeps at most 15 bytes of a thread name.
void faden_benennen(const char* name) { (void)::pthread_setname_np(::pthread_self(), std::string(name).substr(0, 15).c_str()); }

}  // namespace kern::plattform
