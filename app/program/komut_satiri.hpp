#pragma once

// The program's command line. Started without arguments (as the start-with-Windows entry starts
// it) the program runs as usual; the installer records the user's start-with-Windows choice
// through `--windows-acilis=1` or `--windows-acilis=0`, which does that alone and ends.
// `--help` and `--version` print their text on standard output and end with exit code 0.

#include <optional>
#include <span>
#include <string>

/// What the command line asks for.
struct KomutSatiri {
  /// Set by "--windows-acilis=1" (true) or "--windows-acilis=0" (false).
  std::optional<bool> WindowsAcilis;
  /// Set by "--help" (also "-h" and "/?").
  bool Yardim = false;
  /// Set by "--version".
  bool Surum = false;
  /// The first argument that is not understood; none when all are.
  std::optional<std::string> Bilinmeyen;
};

/// Reads the arguments after the program's name.
KomutSatiri komutSatiriniCoz(std::span<char const* const> argumanlar);

/// The text "--help" prints: what the program is, its options, where its files are.
std::string yardimMetni();

/// The text "--version" prints: the program's name and version, one line.
std::string surumMetni();

/// Exit codes of a command-line run, and of a run that could not show its tray.
enum CikisKodu : int {
  cikisTamam = 0,
  cikisBilinmeyenSecenek = 1,
  /// The settings file is there but cannot be read or decoded: it was left untouched.
  cikisAyarCozulemedi = 2,
  /// The settings file could not be written (or its folder is unknown).
  cikisAyarYazilamadi = 3,
  /// The start-with-Windows entry could not be set or cleared.
  cikisKayitYapilamadi = 4,
  /// The tray could not be made (a start without a desktop: a service, or a task run while the
  /// user is not logged on); the program does not run on without it.
  cikisTepsiKurulamadi = 5,
};

/// Records the start-with-Windows choice as a save from the settings page would: "windowsAcilis" in
/// the settings file (the defaults are written first when there is none; the other members stay
/// as they are) and the start-with-Windows entry set or cleared. A settings file that cannot be
/// decoded is never overwritten; the entry is set as asked all the same. Every failure is logged;
/// the result is the exit code, that of the settings file's failure first.
int windowsAcilisiniKaydet(bool acik);
