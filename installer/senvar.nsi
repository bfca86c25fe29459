; Per-user installer of Senvar Dosya Sunucusu (NSIS 3). scripts/dist builds it:
;   makensis -INPUTCHARSET UTF8 -DSURUM=1.0.0 -DPROGRAM=<exe> -DCIKTI=<installer.exe> installer/senvar.nsi
;
; Command line of the built installer:
;   /S              silent: no pages, and the program is not started at the end (unless the
;                   installation closed a running copy, which is always started again)
;   /AUTOSTART=0    do not start the program with Windows; an existing registration is removed
;   /AUTOSTART=1    start it with Windows (the default, also when silent)
; The choice is recorded by the installed program itself ("--windows-acilis=1" or "=0"), in its
; settings file and in the Run value, so that its settings page shows what the installer set up.
;   /D=FOLDER       install folder on a first installation (last on the line, without quotes)
; An installation over a running copy asks it to quit first, as its "Kapat" entry does.
;
; The uninstaller, kaldir.exe in the install folder, takes /S; silent, it keeps the user's settings
; folder %APPDATA%\Senvar (on its components page the user may tick it for removal).

Unicode true
; The program is 64-bit only, so the installer may be too (and runs where 32-bit Wine is absent).
Target amd64-unicode

!macro GEREKLI ad
  !ifndef ${ad}
    !error "${ad} is not defined; usage: makensis -DSURUM=x.y.z -DPROGRAM=<exe> -DCIKTI=<installer.exe> senvar.nsi"
  !endif
!macroend
!insertmacro GEREKLI SURUM
!insertmacro GEREKLI PROGRAM
!insertmacro GEREKLI CIKTI

; With -DIMZALA=<command>, the installer and its uninstaller are signed by that command (given the
; file's path) once each is written: scripts/dist hands over scripts/imzala when it has a certificate.
!ifdef IMZALA
  !finalize '"${IMZALA}" "%1"' = 0
  !uninstfinalize '"${IMZALA}" "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define URUN "Senvar Dosya Sunucusu"
!define PROGRAM_ADI "senvar-dosya-sunucusu.exe"
!define KALDIRICI "kaldir.exe"
!define KISAYOL "$SMPROGRAMS\${URUN}.lnk"
!define KALDIRMA_ANAHTARI "Software\Microsoft\Windows\CurrentVersion\Uninstall\SenvarDosyaSunucusu"
; The value the program writes from its settings page; the uninstaller removes it.
!define RUN_ANAHTARI "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_DEGERI "SenvarDosyaSunucusu"
; Task Manager's mark of that value (enabled or disabled); the uninstaller removes it too.
!define ONAY_ANAHTARI "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; What a running copy owns: its hidden tray window, which quits on WM_CLOSE, and its single-instance
; mutex, held until the process has ended.
!define PENCERE_SINIFI "SenvarDosyaSunucusu"
!define KILIT_ADI "Local\SenvarDosyaSunucusu"
!define AYAR_KLASORU "$APPDATA\Senvar"
; The log is this PC's, not the roaming profile's; earlier versions kept it beside the settings.
!define LOG_KLASORU "$LOCALAPPDATA\Senvar"

Name "${URUN}"
OutFile "${CIKTI}"
InstallDir "$LOCALAPPDATA\Programs\${URUN}"
InstallDirRegKey HKCU "${KALDIRMA_ANAHTARI}" "InstallLocation"
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${URUN} ${SURUM}"
; A program file that cannot be replaced stops the installation rather than leaving the old one.
AllowSkipFiles off

VIProductVersion "${SURUM}.0"
VIFileVersion "${SURUM}.0"

Var oncekiKurulum
; 1 when the installation closed a running copy: it is started again at the end.
Var calisanKapatildi

!define MUI_ICON "..\assets\tray.ico"
!define MUI_UNICON "..\assets\tray.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

; An upgrade goes where the installed copy is.
!define MUI_PAGE_CUSTOMFUNCTION_PRE dizinSayfasiOncesi
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "${URUN}'nu şimdi başlat"
!define MUI_FINISHPAGE_RUN_FUNCTION programiBaslat
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Turkish"

VIAddVersionKey /LANG=${LANG_TURKISH} "ProductName" "${URUN}"
VIAddVersionKey /LANG=${LANG_TURKISH} "CompanyName" "Senvar"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileDescription" "${URUN} kurulumu"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileVersion" "${SURUM}"
VIAddVersionKey /LANG=${LANG_TURKISH} "ProductVersion" "${SURUM}"
VIAddVersionKey /LANG=${LANG_TURKISH} "LegalCopyright" "© Senvar"

LangString programKapanmadi ${LANG_TURKISH} "Çalışan ${URUN} kapatılamadı.$\r$\n$\r$\nTepsideki simgesinin menüsünden $\"Kapat$\" ile kapatıp yeniden deneyin."
LangString programSilinemedi ${LANG_TURKISH} "$INSTDIR\${PROGRAM_ADI} silinemedi. Program hâlâ çalışıyor olabilir."
LangString gecersizSecenek ${LANG_TURKISH} "Geçersiz seçenek /AUTOSTART=$R1: 0 ya da 1 olmalı."

; Asks a running copy to quit and waits until its process has ended and its file can be written.
; A copy still starting up (the mutex without the window yet) is given the time to make its window.
; Aborts the (un)installation when it does not end within about 15 s and the user does not retry.
!macro PROGRAMI_KAPAT_ISLEVI ONEK
Function ${ONEK}programiKapat
  Push $0
  Push $1
  Push $2
  Push $3
  yeniden:
  StrCpy $2 0
  StrCpy $3 0
  ${Do}
    FindWindow $0 "${PENCERE_SINIFI}"
    ${If} $0 P<> 0
      ${If} $0 P<> $3
        DetailPrint "Çalışan ${URUN} kapatılıyor…"
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
        StrCpy $calisanKapatildi 1
        StrCpy $3 $0
      ${EndIf}
    ${Else}
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${KILIT_ADI}") p .r1'
      ${If} $1 P= 0
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ${If} $2 >= 150
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(programKapanmadi)" /SD IDCANCEL IDRETRY yeniden
      SetErrorLevel 2
      Abort
    ${EndIf}
    Sleep 100
    IntOp $2 $2 + 1
  ${Loop}
  ; The process is gone; on Windows its image may stay locked for a moment longer.
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_ADI}"
    StrCpy $2 0
    ${Do}
      ClearErrors
      FileOpen $0 "$INSTDIR\${PROGRAM_ADI}" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      ${If} $2 >= 50
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(programKapanmadi)" /SD IDCANCEL IDRETRY yeniden
        SetErrorLevel 2
        Abort
      ${EndIf}
      Sleep 100
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro PROGRAMI_KAPAT_ISLEVI ""
!insertmacro PROGRAMI_KAPAT_ISLEVI "un."

Section "${URUN}" BOLUM_PROGRAM
  SectionIn RO
  Call programiKapat
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_ADI}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\${KALDIRICI}"
  CreateShortcut "${KISAYOL}" "$INSTDIR\${PROGRAM_ADI}" "" "$INSTDIR\${PROGRAM_ADI}" 0 \
    SW_SHOWNORMAL "" "${URUN}"
SectionEnd

; Its choice is recorded by the program in the "-kayit" section.
Section "Windows açılışında otomatik başlat" BOLUM_OTOMATIK
SectionEnd

Section "-kayit"
  ; The program records the choice as a save from its settings page would: in the settings file
  ; and in the Run value. It starts no server and hands nothing to a running copy.
  StrCpy $1 0
  ${If} ${SectionIsSelected} ${BOLUM_OTOMATIK}
    StrCpy $1 1
  ${EndIf}
  ExecWait '"$INSTDIR\${PROGRAM_ADI}" --windows-acilis=$1' $0
  ${If} $0 != 0
    DetailPrint "Windows açılış seçimi kaydedilemedi (çıkış kodu $0); ayrıntı: ${LOG_KLASORU}\file-server.log"
  ${EndIf}
  ; Registered last, so that "Programs and Features" lists only a complete installation.
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "DisplayName" "${URUN}"
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "DisplayIcon" "$INSTDIR\${PROGRAM_ADI},0"
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "DisplayVersion" "${SURUM}"
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "Publisher" "Senvar"
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "UninstallString" '"$INSTDIR\${KALDIRICI}"'
  WriteRegStr HKCU "${KALDIRMA_ANAHTARI}" "QuietUninstallString" '"$INSTDIR\${KALDIRICI}" /S'
  WriteRegDWORD HKCU "${KALDIRMA_ANAHTARI}" "NoModify" 1
  WriteRegDWORD HKCU "${KALDIRMA_ANAHTARI}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${KALDIRMA_ANAHTARI}" "EstimatedSize" $0
SectionEnd

; An upgrade leaves the workshop with the program running as before, silent or not.
Section "-yenidenBaslat"
  ${If} $calisanKapatildi == 1
    Call programiBaslat
  ${EndIf}
SectionEnd

Function .onInit
  ReadRegStr $oncekiKurulum HKCU "${KALDIRMA_ANAHTARI}" "InstallLocation"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "0"
      !insertmacro UnselectSection ${BOLUM_OTOMATIK}
    ${ElseIf} $R1 != "1"
      MessageBox MB_OK|MB_ICONSTOP "$(gecersizSecenek)" /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Function dizinSayfasiOncesi
  ${If} $oncekiKurulum != ""
    Abort
  ${EndIf}
FunctionEnd

Function programiBaslat
  ; Started again after an upgrade already: a second start would only open its settings page.
  ${If} $calisanKapatildi == 2
    Return
  ${EndIf}
  ${If} $calisanKapatildi == 1
    StrCpy $calisanKapatildi 2
  ${EndIf}
  ; Started from its own folder, not from the installer's.
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM_ADI}"'
FunctionEnd

Section "un.${URUN}" UNBOLUM_PROGRAM
  SectionIn RO
  Call un.programiKapat
  ; Only the files this installer put there: the folder may have been chosen with other files in it.
  Delete "$INSTDIR\${PROGRAM_ADI}"
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_ADI}"
    MessageBox MB_OK|MB_ICONSTOP "$(programSilinemedi)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  DeleteRegValue HKCU "${RUN_ANAHTARI}" "${RUN_DEGERI}"
  DeleteRegValue HKCU "${ONAY_ANAHTARI}" "${RUN_DEGERI}"
  Delete "${KISAYOL}"
  Delete "$INSTDIR\${KALDIRICI}"
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Ayarları ve günlüğü de sil (%APPDATA%\Senvar)" UNBOLUM_AYARLAR
  Delete "${AYAR_KLASORU}\file-server.json"
  Delete "${AYAR_KLASORU}\file-server.log"
  Delete "${AYAR_KLASORU}\file-server.log.1"
  RMDir "${AYAR_KLASORU}"
  Delete "${LOG_KLASORU}\file-server.log"
  Delete "${LOG_KLASORU}\file-server.log.1"
  RMDir "${LOG_KLASORU}"
SectionEnd

Section "-un.kayit"
  DeleteRegKey HKCU "${KALDIRMA_ANAHTARI}"
SectionEnd
