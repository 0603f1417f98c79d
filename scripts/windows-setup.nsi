; Setup program of the Windows module. makensis gets ARCH (x86_64 or i686)
; and BINDIR (where quenmodule.exe and quensvc.exe are) from
; scripts/package-windows.
Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
  !define PROGDIR "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define PROGDIR "$PROGRAMFILES32"
!endif

!define PRODUCT "Quendal transfer module"
!define REGKEY "Software\quendal\QuenModule"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuenModule"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${PROGDIR}\quendal\QuenModule"
; The broker goes into the system directory, which only an administrator
; may write.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The broker stays for the whole logon and keeps its program file open: end
; it before that file is replaced or removed. A download writing through it
; stops unfinished and is resumed on its next start.
!macro EndBroker un
  Function ${un}EndBroker
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM quensvc.exe'
    Pop $0
    StrCpy $1 0
    ; Its file stays locked until the process is really gone.
    retry:
      IfFileExists "$SYSDIR\quensvc.exe" 0 done
      ClearErrors
      FileOpen $0 "$SYSDIR\quensvc.exe" a
      IfErrors 0 unlocked
      IntOp $1 $1 + 1
      IntCmp $1 50 done
      Sleep 100
      Goto retry
    unlocked:
      FileClose $0
    done:
  FunctionEnd
!macroend
!insertmacro EndBroker ""
!insertmacro EndBroker "un."

Section "Install"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\quenmodule.exe"
  ; The module starts its broker from the system directory of its own
  ; bitness, named outright (an elevated start is not redirected): for a
  ; 64-bit setup System32, for a 32-bit one on 64-bit Windows SysWOW64,
  ; where its writes to $SYSDIR are redirected.
  Call EndBroker
  SetOutPath "$SYSDIR"
  ClearErrors
  SetOverwrite try
  File "${BINDIR}\quensvc.exe"
  SetOverwrite on
  IfErrors 0 placed
    ; Still held: the new one takes its place at the next start.
    File "/oname=$SYSDIR\quensvc.exe.new" "${BINDIR}\quensvc.exe"
    Rename /REBOOTOK "$SYSDIR\quensvc.exe.new" "$SYSDIR\quensvc.exe"
    MessageBox MB_OK|MB_ICONINFORMATION "The file service is in use; it is replaced when Windows starts next." /SD IDOK
  placed:
  SetRegView ${REGVIEW}
  ; Hosts look the module up here.
  WriteRegStr HKLM "${REGKEY}" "Path" "$INSTDIR\quenmodule.exe"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

; --- Browser bridge ------------------------------------------------------------
; The native-messaging host that lets web pages use the module through the
; browser extension: the program beside the module, its host manifests and
; the list of allowed sites (written by scripts/package-windows), and the
; browsers' per-machine registrations. The administrator's own list, the
; policy key Software\Policies\Quendal\Bridge\AllowedOrigins, is theirs:
; the setup neither writes nor removes it.
!define BRIDGE_HOST "com.quendal.bridge"
!define CHROME_HOSTS "Software\Google\Chrome\NativeMessagingHosts\${BRIDGE_HOST}"
!define EDGE_HOSTS "Software\Microsoft\Edge\NativeMessagingHosts\${BRIDGE_HOST}"
!define FIREFOX_HOSTS "Software\Mozilla\NativeMessagingHosts\${BRIDGE_HOST}"

Section "Browser bridge"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\quen-bridge.exe"
  File "${BRIDGEDIR}\${BRIDGE_HOST}.json"
  File "${BRIDGEDIR}\${BRIDGE_HOST}.edge.json"
  File "${BRIDGEDIR}\${BRIDGE_HOST}.firefox.json"
  File "${BRIDGEDIR}\allowed-origins"
  SetRegView ${REGVIEW}
  WriteRegStr HKLM "${CHROME_HOSTS}" "" "$INSTDIR\${BRIDGE_HOST}.json"
  WriteRegStr HKLM "${EDGE_HOSTS}" "" "$INSTDIR\${BRIDGE_HOST}.edge.json"
  WriteRegStr HKLM "${FIREFOX_HOSTS}" "" "$INSTDIR\${BRIDGE_HOST}.firefox.json"
SectionEnd

Section "un.Browser bridge"
  SetRegView ${REGVIEW}
  DeleteRegKey HKLM "${CHROME_HOSTS}"
  DeleteRegKey HKLM "${EDGE_HOSTS}"
  DeleteRegKey HKLM "${FIREFOX_HOSTS}"
  Delete "$INSTDIR\quen-bridge.exe"
  Delete "$INSTDIR\${BRIDGE_HOST}.json"
  Delete "$INSTDIR\${BRIDGE_HOST}.edge.json"
  Delete "$INSTDIR\${BRIDGE_HOST}.firefox.json"
  Delete "$INSTDIR\allowed-origins"
SectionEnd
; --- end of the browser bridge -------------------------------------------------

Section "Uninstall"
  Delete "$INSTDIR\quenmodule.exe"
  Call un.EndBroker
  Delete /REBOOTOK "$SYSDIR\quensvc.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  SetRegView ${REGVIEW}
  DeleteRegKey HKLM "${REGKEY}"
  DeleteRegKey /ifempty HKLM "Software\quendal"
  DeleteRegKey HKLM "${UNINSTKEY}"
  ; The remembered download folder is the user's own setting: it stays.
SectionEnd
