/*
 * Turns the shell's answers into one result, asking for the version only once the icon is there.
 */
#include "platform/bildirim_alani.hpp"

namespace platform {

IkonEklemeSonucu bildirimAlaninaEkle(BildirimAlani& alan, bool oncekiBasarisizMi) {
  // After a failed add, a successful change skips `ekle`.
  bool const var = (oncekiBasarisizMi && alan.degistir()) || alan.ekle();
  if (!var) return {.IkonVar = false, .Surum4 = false, .YenidenDene = true};
  return {.IkonVar = true, .Surum4 = alan.surumAyarla(), .YenidenDene = false};
}

}  // namespace platform
