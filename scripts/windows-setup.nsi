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

Section "Install"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\quenmodule.exe"
  ; The module starts its broker from the system directory of its own
  ; bitness: for a 64-bit installer that is System32, for a 32-bit one on
  ; 64-bit Windows the redirected SysWOW64, which is what the 32-bit module
  ; is told too.
  SetOutPath "$SYSDIR"
  File "${BINDIR}\quensvc.exe"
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

Section "Uninstall"
  Delete "$INSTDIR\quenmodule.exe"
  Delete "$SYSDIR\quensvc.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  SetRegView ${REGVIEW}
  DeleteRegKey HKLM "${REGKEY}"
  DeleteRegKey /ifempty HKLM "Software\quendal"
  DeleteRegKey HKLM "${UNINSTKEY}"
  ; The remembered download folder is the user's own setting: it stays.
SectionEnd
